/*
 * Checks a name in two passes, first for forbidden bytes and then segment by segment, and reports
 * the first fault found as a static text.
 */
#include "engine/files/safe_path.h"

namespace ve {

bool isSafeRelativePath(std::string_view name, const char** reason) {
    const char* why = nullptr;
    if (name.empty()) {
        why = "empty name";
    } else if (name[0] == '/') {
        why = "absolute name";
    } else {
        for (unsigned char ch : name) {
            if (isControlByte(ch)) {
                why = "control byte in name";
                break;
            }
            if (ch == '\\') {
                why = "backslash in name";
                break;
            }
        }
        // begin may equal the size, so "a/" yields an empty last segment. Cutting ".." to len
        // matches "." and ".." but lets "..." pass.
        for (size_t begin = 0; !why && begin <= name.size();) {
            size_t end = name.find('/', begin);
            if (end == std::string_view::npos) end = name.size();
            const size_t len = end - begin;
            if (len == 0)
                why = "empty path segment";
            else if (len <= 2 && name.substr(begin, len) == std::string_view("..").substr(0, len))
                why = "\".\" or \"..\" segment";
            begin = end + 1;
        }
    }
    if (why && reason) *reason = why;
    return why == nullptr;
}

}  // namespace ve

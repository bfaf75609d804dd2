#include "engine/files/safe_path.h"

#include <cstdio>

namespace ve {

namespace {
bool isControlByte(unsigned char ch) { return ch < 0x20 || ch == 0x7f; }
}  // namespace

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
        for (size_t begin = 0; !why && begin <= name.size();) {
            size_t end = name.find('/', begin);
            if (end == std::string::npos) end = name.size();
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

std::string printableName(const std::string& name) {
    std::string out;
    for (char c : name) {
        unsigned char ch = static_cast<unsigned char>(c);
        if (isControlByte(ch)) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", ch);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace ve

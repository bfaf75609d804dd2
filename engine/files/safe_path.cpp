#include "engine/files/safe_path.h"

#include <cstdio>

namespace ve {

namespace {
bool isControlByte(unsigned char ch) { return ch < 0x20 || ch == 0x7f; }
}  // namespace

bool isSafeRelativePath(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    size_t segmentStart = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            if (name.compare(segmentStart, i - segmentStart, "..") == 0 && i - segmentStart == 2) return false;
            segmentStart = i + 1;
            continue;
        }
        unsigned char ch = static_cast<unsigned char>(name[i]);
        if (ch == '\\' || isControlByte(ch)) return false;
    }
    return true;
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

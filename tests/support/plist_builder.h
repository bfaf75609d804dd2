#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Property-list text for fixtures, built from nested calls:
//   plist::document(plist::dict({{"FPS", plist::real(30)}, {"Layers", plist::array({...})}}))
// Text is written as given: callers pass no markup characters.
namespace vorn::test::plist {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline std::string str(const std::string& s) { return "<string>" + s + "</string>"; }
inline std::string integer(long v) { return "<integer>" + std::to_string(v) + "</integer>"; }
inline std::string real(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return std::string("<real>") + buf + "</real>";
}
inline std::string boolean(bool b) { return b ? "<true/>" : "<false/>"; }

inline std::string dict(const Entries& entries) {
    std::string s = "<dict>";
    for (const auto& e : entries) s += "<key>" + e.first + "</key>" + e.second;
    return s + "</dict>";
}
inline std::string array(const std::vector<std::string>& items) {
    std::string s = "<array>";
    for (const auto& i : items) s += i;
    return s + "</array>";
}
inline std::string document(const std::string& root) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + root + "</plist>\n";
}

}  // namespace vorn::test::plist

#include "widgets/nine_slice_name.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <utility>

namespace {

// A cursor over the name that reads the pattern's fields one by one. A field that does not
// match answers false and the parse stops there, as the scan would. A NUL ends the text.
class Scanner {
public:
    explicit Scanner(const std::string& s) : m_s(s) {}

    bool literal(char c) {
        if (m_pos >= m_s.size() || m_s[m_pos] != c) return false;
        ++m_pos;
        return true;
    }

    // One to kMaxField characters for which `accept` holds (a scan set).
    template <class Accept>
    bool run(std::string* out, Accept accept) {
        size_t start = m_pos;
        while (m_pos < m_s.size() && m_pos - start < NineSliceName::kMaxField &&
               accept(static_cast<unsigned char>(m_s[m_pos])))
            ++m_pos;
        if (m_pos == start) return false;
        out->assign(m_s, start, m_pos - start);
        return true;
    }

    // Leading white space, an optional sign, at least one digit; the value must fit an int.
    bool integer(int* out) {
        skipSpace();
        bool negative = false;
        if (m_pos < m_s.size() && (m_s[m_pos] == '+' || m_s[m_pos] == '-')) negative = m_s[m_pos++] == '-';
        size_t start = m_pos;
        long long value = 0;
        while (m_pos < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_pos]))) {
            value = value * 10 + (m_s[m_pos++] - '0');
            if (value > static_cast<long long>(INT_MAX) + 1) return false;
        }
        if (m_pos == start) return false;
        if (negative) value = -value;
        if (value > INT_MAX || value < INT_MIN) return false;
        *out = static_cast<int>(value);
        return true;
    }

    // Leading white space, then one to kMaxField characters up to the next white space.
    bool word(std::string* out) {
        skipSpace();
        return run(out, [](unsigned char c) { return c != '\0' && !std::isspace(c); });
    }

private:
    void skipSpace() {
        while (m_pos < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_pos]))) ++m_pos;
    }

    const std::string& m_s;
    size_t m_pos = 0;
};

}  // namespace

bool parseNineSliceName(const std::string& fileName, NineSliceName* out) {
    Scanner in(fileName);
    NineSliceName n;
    const bool read = in.run(&n.base, [](unsigned char c) { return c != '\0' && c != '.'; }) && in.literal('.') &&
                      in.integer(&n.x) && in.literal('.') && in.integer(&n.y) && in.literal('.') && in.integer(&n.w) &&
                      in.literal('.') && in.integer(&n.h) && in.literal('.') &&
                      in.run(&n.word, [](unsigned char c) { return c != '\0' && std::strchr("stretch|repeat", c); }) &&
                      in.literal('.') && in.word(&n.extension);
    if (!read) return false;
    *out = std::move(n);
    return true;
}

std::string lowercaseFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

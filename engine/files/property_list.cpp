/*
 * Turns XML property lists into PlistValue trees, and those trees into engine objects.
 * parsePropertyList ties a SaxParser to a PlistBuilder, which keeps a stack of open elements: a
 * start tag is checked against its parent and pushed, text gathers in the top frame, and an end
 * tag pops the frame, converts it and hands the value to the parent. The first fault stops the
 * parser, and its reason comes back in the error string. readPropertyList adds loading through
 * FileUtils; readDictionaryFile goes on to objects with toObjectTree.
 */
#include "engine/files/property_list.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/value_objects.h"

#include "engine/files/file_utils.h"
#include "engine/files/sax_parser.h"

namespace ve {

namespace {
// What at() and get() refer to when there is no entry, so chained lookups stay valid and end in
// fallbacks.
const PlistValue kNullValue;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool isBlank(const std::string& s) {
    for (char c : s)
        if (!isSpace(c)) return false;
    return true;
}

// The whole trimmed text has to be a decimal number: "12px" and "0x10" leave characters at end and
// are refused, as is empty text. out is written only on success.
bool parseInteger(const std::string& text, int64_t& out) {
    std::string t = trimmed(text);
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0') return false;
    out = v;
    return true;
}

bool parseReal(const std::string& text, double& out) {
    std::string t = trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    if (*end != '\0') return false;
    out = v;
    return true;
}

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Whitespace is ignored; padding is optional but nothing may follow it.
bool decodeBase64(const std::string& text, std::vector<uint8_t>& out) {
    // acc holds the bits not yet written out, bits their number. "TWFu" has the digits 19, 22, 5
    // and 46: after the second, acc is 1238 with 12 bits, so 1238 >> 4 = 77 ('M') goes out and the
    // low 4 bits (6) stay; the next two digits give 97 ('a') and 110 ('n').
    uint32_t acc = 0;
    int bits = 0;
    size_t digits = 0;
    bool padding = false;
    for (char c : text) {
        if (isSpace(c)) continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        int d = base64Digit(c);
        if (d < 0 || padding) return false;
        acc = (acc << 6) | static_cast<uint32_t>(d);
        bits += 6;
        ++digits;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // One digit beyond a multiple of four carries 6 bits, too few for a byte. Two or three are
    // enough for one or two bytes, and their spare low bits are dropped.
    return digits % 4 != 1;
}

bool isLeaf(const std::string& e) {
    static const char* const kLeaves[] = {"key", "string", "integer", "real", "date", "data", "true", "false"};
    for (const char* l : kLeaves)
        if (e == l) return true;
    return false;
}

// Builds the value tree from the parse events; stops the parser at the first fault.
class PlistBuilder : public SaxDelegate {
public:
    // Counts all open elements, the root included. The limit also bounds the recursion of
    // toObjectTree over a parsed tree.
    static constexpr size_t kMaxDepth = 256;

    // The parser takes its delegate when constructed, so the link back is made afterwards. It must
    // be in place before parsing, since fail() uses it unchecked.
    void attach(SaxParser& parser) { m_parser = &parser; }
    bool done() const { return m_done; }
    PlistValue& result() { return m_result; }

    // Nothing is pushed until all checks have passed. Returning early after fail() leaves the
    // stack incomplete, which works because a stopped SaxParser delivers no further events.
    void startElement(const std::string& name, const SaxAttributes&) override {
        if (m_stack.empty()) {
            if (name != "plist") return fail("root element is <" + name + ">, not <plist>");
            m_stack.emplace_back(name);
            return;
        }
        if (m_stack.size() >= kMaxDepth) return fail("nesting too deep");
        Frame& parent = m_stack.back();
        if (isLeaf(parent.element)) return fail("<" + name + "> inside <" + parent.element + ">");
        if (name != "dict" && name != "array" && !isLeaf(name)) return fail("unknown element <" + name + ">");
        if (parent.element == "dict") {
            if (name == "key" && parent.hasKey) return fail("<key> follows <key> without a value");
            if (name != "key" && !parent.hasKey) return fail("<" + name + "> without a <key> in <dict>");
        } else if (name == "key") {
            return fail("<key> outside <dict>");
        } else if (parent.element == "plist" && parent.hasValue) {
            return fail("more than one value in <plist>");
        }
        // Containers get their type now, since append() and set() ignore values of another type
        // when the children arrive. push_back may move the frames, so parent must not be used
        // after it.
        Frame f(name);
        if (name == "dict") f.value = PlistValue::dict();
        if (name == "array") f.value = PlistValue::array();
        m_stack.push_back(std::move(f));
    }

    void text(const std::string& chars) override {
        if (m_stack.empty()) return;
        Frame& top = m_stack.back();
        // Whitespace between tags, such as indentation, is dropped in containers but kept as part
        // of a leaf's text.
        if (isLeaf(top.element))
            top.text += chars;
        else if (!isBlank(chars))
            fail("text outside a value in <" + top.element + ">");
    }

    void endElement(const std::string&) override {
        // The frame leaves the stack first, so that back() is the parent from here on. expat has
        // already matched the tag names, and a start was pushed for this end, so the stack is not
        // empty.
        Frame f = std::move(m_stack.back());
        m_stack.pop_back();
        const std::string& e = f.element;
        // startElement lets a key in only under a dict, so the parent is one. The text is taken
        // untrimmed.
        if (e == "key") {
            m_stack.back().key = std::move(f.text);
            m_stack.back().hasKey = true;
            return;
        }
        PlistValue v;
        // The root has no parent: this branch has to return before the hand-over below calls
        // back() on an empty stack.
        if (e == "plist") {
            if (!f.hasValue) return fail("empty <plist>");
            m_result = std::move(f.value);
            m_done = true;
            return;
        } else if (e == "dict") {
            if (f.hasKey) return fail("key \"" + f.key + "\" has no value");
            v = std::move(f.value);
        } else if (e == "array") {
            v = std::move(f.value);
        } else if (e == "string") {
            v = PlistValue::string(std::move(f.text));
        } else if (e == "date") {
            v = PlistValue::date(trimmed(f.text));
        } else if (e == "integer") {
            int64_t n = 0;
            if (!parseInteger(f.text, n)) return fail("bad <integer> \"" + f.text + "\"");
            v = PlistValue::integer(n);
        } else if (e == "real") {
            double d = 0;
            if (!parseReal(f.text, d)) return fail("bad <real> \"" + f.text + "\"");
            v = PlistValue::real(d);
        } else if (e == "true" || e == "false") {
            if (!isBlank(f.text)) return fail("<" + e + "> must be empty");
            v = PlistValue::boolean(e == "true");
        } else if (e == "data") {
            std::vector<uint8_t> bytes;
            if (!decodeBase64(f.text, bytes)) return fail("bad base64 in <data>");
            v = PlistValue::data(std::move(bytes));
        }
        // For a dict with the key a and the integer 5, the end of the key left "a" and hasKey in
        // the dict's frame; the end of the integer now stores 5 under it and clears hasKey, so the
        // next child must be a key again.
        Frame& parent = m_stack.back();
        if (parent.element == "dict") {
            parent.value.set(parent.key, std::move(v));
            parent.hasKey = false;
        } else if (parent.element == "array") {
            parent.value.append(std::move(v));
        } else {
            parent.value = std::move(v);
            parent.hasValue = true;
        }
    }

private:
    struct Frame {
        explicit Frame(std::string e) : element(std::move(e)) {}
        std::string element;
        PlistValue value;       // dict and array under construction; plist: its one value
        bool hasValue = false;  // plist
        std::string key;        // dict: the key waiting for its value
        bool hasKey = false;
        std::string text;  // leaf elements
    };

    void fail(const std::string& reason) { m_parser->stop(reason); }

    SaxParser* m_parser = nullptr;
    std::vector<Frame> m_stack;
    PlistValue m_result;
    bool m_done = false;
};
// The shortest of %.15g, %.16g and %.17g that strtod reads back exactly.
std::string realText(double d) {
    char buf[40];
    // 0.1 passes at 15 digits as "0.1"; 0.1 + 0.2 needs all 17, "0.30000000000000004", and 17
    // suffice for any finite double. NaN equals nothing, so it leaves the loop with the 17-digit
    // text.
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}
}  // namespace

PlistValue PlistValue::string(std::string s) {
    PlistValue v;
    v.m_type = Type::String;
    v.m_string = std::move(s);
    return v;
}

PlistValue PlistValue::date(std::string s) {
    PlistValue v = string(std::move(s));
    v.m_type = Type::Date;
    return v;
}

PlistValue PlistValue::integer(int64_t n) {
    PlistValue v;
    v.m_type = Type::Integer;
    v.m_integer = n;
    return v;
}

PlistValue PlistValue::real(double d) {
    PlistValue v;
    v.m_type = Type::Real;
    v.m_real = d;
    return v;
}

PlistValue PlistValue::boolean(bool b) {
    PlistValue v;
    v.m_type = Type::Boolean;
    v.m_bool = b;
    return v;
}

PlistValue PlistValue::data(std::vector<uint8_t> bytes) {
    PlistValue v;
    v.m_type = Type::Data;
    v.m_bytes = std::move(bytes);
    return v;
}

PlistValue PlistValue::array() {
    PlistValue v;
    v.m_type = Type::Array;
    return v;
}

PlistValue PlistValue::dict() {
    PlistValue v;
    v.m_type = Type::Dict;
    return v;
}

double PlistValue::asDouble(double fallback) const {
    switch (m_type) {
        case Type::Integer: return static_cast<double>(m_integer);
        case Type::Real: return m_real;
        case Type::Boolean: return m_bool ? 1 : 0;
        case Type::String: {
            char* end = nullptr;
            double d = std::strtod(m_string.c_str(), &end);
            return end == m_string.c_str() ? fallback : d;
        }
        default: return fallback;
    }
}

// A string is read as a decimal integer up to the first character that does not fit: "3.7" gives 3
// and "1e3" gives 1, though asDouble() reads 1000. strtoll clamps values beyond 64 bits to the
// nearest limit.
int64_t PlistValue::asInt(int64_t fallback) const {
    switch (m_type) {
        case Type::Integer: return m_integer;
        case Type::Real:
            // Out-of-range reals (and NaN) have no integer value.
            if (!(m_real > -9.2e18 && m_real < 9.2e18)) return fallback;
            return static_cast<int64_t>(m_real);
        case Type::Boolean: return m_bool ? 1 : 0;
        case Type::String: {
            char* end = nullptr;
            long long n = std::strtoll(m_string.c_str(), &end, 10);
            return end == m_string.c_str() ? fallback : n;
        }
        default: return fallback;
    }
}

// The words are compared exactly, so "True" is neither a known word nor a number and gives the
// fallback; "0.5" is a number other than 0 and gives true.
bool PlistValue::asBool(bool fallback) const {
    switch (m_type) {
        case Type::Boolean: return m_bool;
        case Type::Integer: return m_integer != 0;
        case Type::Real: return m_real != 0;
        case Type::String: {
            if (m_string == "true" || m_string == "yes" || m_string == "YES") return true;
            if (m_string == "false" || m_string == "no" || m_string == "NO") return false;
            char* end = nullptr;
            double d = std::strtod(m_string.c_str(), &end);
            return end == m_string.c_str() ? fallback : d != 0;
        }
        default: return fallback;
    }
}

const PlistValue& PlistValue::at(size_t i) const { return i < m_items.size() ? m_items[i] : kNullValue; }

void PlistValue::append(PlistValue v) {
    if (m_type == Type::Array) m_items.push_back(std::move(v));
}

// Position i names the same entry in m_keys and m_items. The pointer goes into m_items and may
// dangle once set() adds an entry.
const PlistValue* PlistValue::find(const std::string& key) const {
    if (m_type != Type::Dict) return nullptr;
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key) return &m_items[i];
    return nullptr;
}

const PlistValue& PlistValue::get(const std::string& key) const {
    const PlistValue* v = find(key);
    return v ? *v : kNullValue;
}

// A known key has its value replaced in place, which keeps the file order; a new one is added to
// both vectors together so that they stay parallel.
void PlistValue::set(const std::string& key, PlistValue v) {
    if (m_type != Type::Dict) return;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == key) {
            m_items[i] = std::move(v);
            return;
        }
    }
    m_keys.push_back(key);
    m_items.push_back(std::move(v));
}

bool parsePropertyList(const char* data, size_t size, PlistValue& out, std::string* error) {
    out = PlistValue();
    PlistBuilder builder;
    SaxParser parser(builder);
    builder.attach(parser);
    if (!parser.parse(data, size)) {
        if (error) *error = parser.error();
        return false;
    }
    if (!builder.done()) {
        if (error) *error = "no property list";
        return false;
    }
    out = std::move(builder.result());
    return true;
}

bool readPropertyList(const std::string& name, PlistValue& out, std::string* error) {
    out = PlistValue();
    bool found = false;
    // found tells a missing file from an empty one; an empty file goes on to the parser and fails
    // there as malformed.
    std::vector<uint8_t> data = FileUtils::getInstance()->getFileData(name, &found);
    if (!found) {
        if (error) *error = "cannot read " + name;
        return false;
    }
    if (!parsePropertyList(reinterpret_cast<const char*>(data.data()), data.size(), out, error)) {
        if (error) *error = name + ": " + *error;
        return false;
    }
    return true;
}

RefPtr<Ref> toObjectTree(const PlistValue& value) {
    switch (value.type()) {
        case PlistValue::Type::Null: return {};
        case PlistValue::Type::Dict: {
            RefPtr<Ref> dict(DictObject::create());
            auto* d = static_cast<DictObject*>(dict.get());
            // at(i) also works on a dict and gives the value for keys()[i]. The temporary RefPtr
            // holds the child until set() has returned.
            for (size_t i = 0; i < value.keys().size(); ++i) d->set(value.keys()[i], toObjectTree(value.at(i)).get());
            return dict;
        }
        case PlistValue::Type::Array: {
            RefPtr<Ref> array(ArrayObject::create());
            auto* a = static_cast<ArrayObject*>(array.get());
            for (const PlistValue& item : value.items()) a->add(toObjectTree(item).get());
            return array;
        }
        case PlistValue::Type::Integer: return RefPtr<Ref>(StringObject::create(std::to_string(value.asInt())));
        case PlistValue::Type::Real: return RefPtr<Ref>(StringObject::create(realText(value.asDouble())));
        case PlistValue::Type::Boolean: return RefPtr<Ref>(StringObject::create(value.asBool() ? "1" : "0"));
        case PlistValue::Type::Data: {
            const std::vector<uint8_t>& b = value.bytes();
            return RefPtr<Ref>(StringObject::create(std::string(b.begin(), b.end())));
        }
        case PlistValue::Type::String:
        case PlistValue::Type::Date: return RefPtr<Ref>(StringObject::create(value.asString()));
    }
    return {};
}

DictObject* readDictionaryFile(const std::string& name, std::string* error) {
    PlistValue root;
    if (!readPropertyList(name, root, error)) return nullptr;
    if (!root.isDict()) {
        if (error) *error = name + ": the root is not a <dict>";
        return nullptr;
    }
    // toObjectTree makes a DictObject for a dict, so the cast below is valid. tree drops its own
    // reference on return; a caller that keeps the object needs to take one.
    RefPtr<Ref> tree = toObjectTree(root);
    return static_cast<DictObject*>(tree.get());  // still in the autorelease pool
}

}  // namespace ve

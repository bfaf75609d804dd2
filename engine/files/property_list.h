#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/ref.h"

namespace ve {

class DictObject;

// One value of an Apple XML property list. A dict keeps its keys in file order; a key that
// appears twice keeps its first place and its last value.
class PlistValue {
public:
    enum class Type { Null, String, Integer, Real, Boolean, Date, Data, Array, Dict };

    PlistValue() = default;
    static PlistValue string(std::string s);
    static PlistValue date(std::string s);  // the text as written, e.g. "2013-04-01T12:00:00Z"
    static PlistValue integer(int64_t v);
    static PlistValue real(double v);
    static PlistValue boolean(bool v);
    static PlistValue data(std::vector<uint8_t> bytes);
    static PlistValue array();
    static PlistValue dict();

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isString() const { return m_type == Type::String; }
    bool isNumber() const { return m_type == Type::Integer || m_type == Type::Real; }
    bool isArray() const { return m_type == Type::Array; }
    bool isDict() const { return m_type == Type::Dict; }

    // Conversions the effect and animation readers need: numbers written as strings count
    // (read the way atof/atoll read them); anything else gives the fallback.
    double asDouble(double fallback = 0) const;
    int64_t asInt(int64_t fallback = 0) const;  // a real is truncated
    bool asBool(bool fallback = false) const;   // numbers: not 0; strings: "true", "yes" or a number not 0
    // The text of a string or date; empty for other types.
    const std::string& asString() const { return m_string; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    // Array and dict: number of entries (0 for other types).
    size_t size() const { return m_items.size(); }
    // Array element or dict value by position; a null value when out of range.
    const PlistValue& at(size_t i) const;
    const std::vector<PlistValue>& items() const { return m_items; }
    void append(PlistValue v);  // arrays only

    // Dict access. find: null pointer when missing (or not a dict); get: a null value then.
    const std::vector<std::string>& keys() const { return m_keys; }
    const PlistValue* find(const std::string& key) const;
    const PlistValue& get(const std::string& key) const;
    void set(const std::string& key, PlistValue v);  // dicts only

private:
    Type m_type = Type::Null;
    std::string m_string;
    int64_t m_integer = 0;
    double m_real = 0;
    bool m_bool = false;
    std::vector<uint8_t> m_bytes;
    std::vector<std::string> m_keys;  // dict: parallel to m_items
    std::vector<PlistValue> m_items;  // array elements or dict values
};

// Reads an XML property list ("<plist>" with one value) from memory or through FileUtils.
// On failure `out` is null and `error` tells why ("line N: ..."); malformed input never crashes.
bool parsePropertyList(const char* data, size_t size, PlistValue& out, std::string* error = nullptr);
bool readPropertyList(const std::string& name, PlistValue& out, std::string* error = nullptr);

// The value as a tree of engine objects, the form effect and particle readers walk: dicts and
// arrays become DictObject and ArrayObject, every scalar a StringObject: integers in decimal,
// reals in the shortest text that reads back as the same number, booleans "1" or "0", dates
// as written, data as its raw bytes. A null value gives null.
RefPtr<Ref> toObjectTree(const PlistValue& value);
// Reads a property list whose root is a dict, as objects (autoreleased); null with the reason
// in `error` when the file is missing, is no property list, or its root is no dict.
DictObject* readDictionaryFile(const std::string& name, std::string* error = nullptr);

}  // namespace ve

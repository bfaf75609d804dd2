#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/base/ref.h"

namespace ve {

// Reference-counted data trees: what property lists become when nodes and actions read them.
// Scalars are strings (numbers keep their text); containers hold one reference per entry.
// Factories return autoreleased objects.

class StringObject : public Ref {
public:
    static StringObject* create(std::string text);
    const std::string& str() const { return m_text; }
    // strtod's reading of the text (0 when it does not start with a number).
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    // atoi's reading of the text, clamped to the int range instead of overflowing.
    int intValue() const;

protected:
    explicit StringObject(std::string text) : m_text(std::move(text)) {}

private:
    std::string m_text;
};

class ArrayObject : public Ref {
public:
    static ArrayObject* create();
    void add(Ref* object);  // null is ignored
    size_t count() const { return m_items.size(); }
    // Null past the end.
    Ref* objectAt(size_t index) const { return index < m_items.size() ? m_items[index].get() : nullptr; }
    // Null past the end or when the entry is of another kind.
    template <class T>
    T* at(size_t index) const {
        return dynamic_cast<T*>(objectAt(index));
    }
    void removeAll() { m_items.clear(); }

protected:
    ArrayObject() = default;

private:
    std::vector<RefPtr<Ref>> m_items;
};

// String keys in ascending order.
class DictObject : public Ref {
public:
    static DictObject* create();
    // Replaces an earlier entry of the key; null removes it.
    void set(const std::string& key, Ref* object);
    Ref* objectForKey(const std::string& key) const;
    template <class T>
    T* get(const std::string& key) const {
        return dynamic_cast<T*>(objectForKey(key));
    }
    // The text of a string entry; empty when missing or not a string.
    const std::string& stringForKey(const std::string& key) const;
    bool has(const std::string& key) const { return m_items.count(key) != 0; }
    size_t count() const { return m_items.size(); }
    std::vector<std::string> keys() const;
    void removeAll() { m_items.clear(); }

protected:
    DictObject() = default;

private:
    std::map<std::string, RefPtr<Ref>> m_items;
};

}  // namespace ve

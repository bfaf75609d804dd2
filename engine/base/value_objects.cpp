/*
 * Builds and reads the string, array and dictionary objects. Factories leave the only reference
 * with the current pool, so callers retain what they want to keep; containers retain their entries
 * through RefPtr.
 */
#include "engine/base/value_objects.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ve {

StringObject* StringObject::create(std::string text) {
    auto* s = new StringObject(std::move(text));
    s->autorelease();
    return s;
}

double StringObject::doubleValue() const { return std::strtod(m_text.c_str(), nullptr); }

int StringObject::intValue() const {
    errno = 0;
    // Reads leading digits, so "12abc" gives 12 and "abc" gives 0. strtol itself stops at the
    // range of long, and the checks below narrow that to int.
    long v = std::strtol(m_text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

ArrayObject* ArrayObject::create() {
    auto* a = new ArrayObject();
    a->autorelease();
    return a;
}

void ArrayObject::add(Ref* object) {
    // With null skipped, a null from objectAt() can only mean past the end.
    if (object) m_items.emplace_back(object);
}

DictObject* DictObject::create() {
    auto* d = new DictObject();
    d->autorelease();
    return d;
}

void DictObject::set(const std::string& key, Ref* object) {
    if (object)
        m_items[key] = RefPtr<Ref>(object);
    else
        m_items.erase(key);
}

// The pointer is borrowed: retain it if it must outlive the entry.
Ref* DictObject::objectForKey(const std::string& key) const {
    auto it = m_items.find(key);
    return it == m_items.end() ? nullptr : it->second.get();
}

const std::string& DictObject::stringForKey(const std::string& key) const {
    // Static, so the returned reference stays valid when there is no string to refer to.
    static const std::string kEmpty;
    auto* s = get<StringObject>(key);
    return s ? s->str() : kEmpty;
}

std::vector<std::string> DictObject::keys() const {
    std::vector<std::string> out;
    out.reserve(m_items.size());
    for (const auto& item : m_items) out.push_back(item.first);
    return out;
}

}  // namespace ve

#pragma once
#include <cstdint>

namespace ve {

// Reference-counted base of every engine object. A new object holds one reference;
// autorelease() hands it to the current pool, which drops it once per frame.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    void release();
    Ref* autorelease();
    unsigned referenceCount() const { return m_refCount; }

    // Number of Ref objects alive in the process; tests use it to prove nothing leaks.
    static int64_t liveObjects();

protected:
    Ref();
    virtual ~Ref();

private:
    unsigned m_refCount = 1;
};

// Retain/release helpers that accept null.
inline void safeRetain(Ref* r) {
    if (r) r->retain();
}
inline void safeRelease(Ref* r) {
    if (r) r->release();
}

// The end of a static factory: the new object handed to the current pool, typed as it was made.
template <class T>
T* autoreleased(T* object) {
    object->autorelease();
    return object;
}
// The same after its init: when that failed, the object is released and the factory gives null.
template <class T>
T* autoreleasedIfInit(T* object, bool initialised) {
    if (!initialised) {
        object->release();
        return nullptr;
    }
    return autoreleased(object);
}

// A cache's sweep: releases and removes the entries of a map of retained objects (key to
// pointer) that nothing but the map holds.
template <class Map>
void releaseEntriesHeldOnlyHere(Map& map) {
    for (auto it = map.begin(); it != map.end();) {
        if (it->second->referenceCount() == 1) {
            it->second->release();
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

// Owning smart pointer for Ref objects: holds one reference.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : m_p(p) { safeRetain(m_p); }
    RefPtr(const RefPtr& o) : m_p(o.m_p) { safeRetain(m_p); }
    RefPtr(RefPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~RefPtr() { safeRelease(m_p); }
    RefPtr& operator=(RefPtr o) {
        T* t = m_p;
        m_p = o.m_p;
        o.m_p = t;
        return *this;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const T* p) const { return m_p == p; }
    bool operator!=(const T* p) const { return m_p != p; }
    // Takes over a reference the caller already owns (a `new` object).
    static RefPtr adopt(T* p) {
        RefPtr r;
        r.m_p = p;
        return r;
    }

private:
    T* m_p = nullptr;
};

}  // namespace ve

#include "engine/base/ref.h"

#include <atomic>
#include <cassert>
#include <memory>

#include "engine/base/autorelease_pool.h"

namespace ve {

namespace {
std::atomic<int64_t> g_live{0};
}

Ref::Ref() { ++g_live; }
Ref::~Ref() { --g_live; }

void Ref::retain() {
    assert(m_refCount > 0 && "retain of a dead object");
    ++m_refCount;
}

void Ref::release() {
    assert(m_refCount > 0 && "release of a dead object");
    if (--m_refCount == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().add(this);
    return this;
}

int64_t Ref::liveObjects() { return g_live.load(); }

// Pools live per thread: the texture worker and Java threads never touch the GL thread's.
namespace {
thread_local std::vector<std::unique_ptr<AutoreleasePool>> t_pools;
}

void AutoreleasePool::drain() {
    // Releasing may autorelease more objects (destructors building temporaries);
    // those land in the fresh vector and wait for the next drain.
    std::vector<Ref*> objects;
    objects.swap(m_objects);
    for (Ref* r : objects) r->release();
}

bool AutoreleasePool::contains(const Ref* r) const {
    for (const Ref* o : m_objects)
        if (o == r) return true;
    return false;
}

AutoreleasePool& AutoreleasePool::current() {
    if (t_pools.empty()) t_pools.push_back(std::make_unique<AutoreleasePool>());
    return *t_pools.back();
}

void AutoreleasePool::push() { t_pools.push_back(std::make_unique<AutoreleasePool>()); }

void AutoreleasePool::pop() {
    if (t_pools.empty()) return;
    t_pools.back()->drain();
    t_pools.pop_back();
}

}  // namespace ve

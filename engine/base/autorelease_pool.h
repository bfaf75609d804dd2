#pragma once
#include <vector>

namespace ve {
class Ref;

// Objects handed over with autorelease(); drain() releases each once.
// Pools nest: the director drains the bottom one every frame, code that makes
// many temporaries may push a pool of its own.
class AutoreleasePool {
public:
    void add(Ref* r) { m_objects.push_back(r); }
    void drain();
    bool contains(const Ref* r) const;
    size_t size() const { return m_objects.size(); }

    static AutoreleasePool& current();
    static void push();
    static void pop();

private:
    std::vector<Ref*> m_objects;
};

}  // namespace ve

#pragma once
#include <cstdint>

namespace ve {

// A small seedable generator (splitmix64): the same seed gives the same numbers on every
// machine, so effects that scatter particles can be replayed exactly in tests.
class RandomSource {
public:
    explicit RandomSource(uint64_t seed = 0x5eed5eed5eed5eedull) : m_state(seed) {}
    void seed(uint64_t seed) { m_state = seed; }

    uint64_t next() {
        uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    // Uniform in [-1, 1).
    float signedUnit() { return unit() * 2.0f - 1.0f; }

    // The process-wide source new particle systems draw their own seeds from; tests seed it
    // to make every system made afterwards predictable. Main thread only.
    static RandomSource& shared();

private:
    uint64_t m_state;
};

}  // namespace ve

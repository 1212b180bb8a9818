// A small seeded generator (splitmix64) for tests that draw random calls:
// the same seed gives the same calls on every platform.
#ifndef BRANTLECOVE_RNG_H
#define BRANTLECOVE_RNG_H

#include <cstdint>

struct Rng {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

#endif

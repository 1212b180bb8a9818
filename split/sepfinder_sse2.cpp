// SepFinder's SSE2 path, for 32- and 64-bit x86: the vector search
// (sepfinder_vector.h) on 16-byte vectors.
//
// On 32-bit x86 this file is compiled for SSE2 and runs only once
// CpuHasSse2() (sepfinder_cpuid.cpp, compiled without it) has said so.
#include <emmintrin.h>

#include <cstdint>

namespace {

typedef __m128i Vec;
enum { kWidth = 16 };

inline Vec VecLoad(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline Vec VecLoadAligned(const unsigned char *p) { return _mm_load_si128(reinterpret_cast<const __m128i *>(p)); }
inline Vec VecEqual(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
inline Vec VecAnd(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec VecOr(Vec a, Vec b) { return _mm_or_si128(a, b); }
inline unsigned VecMask(Vec v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
// The byte in all sixteen lanes, made from a 32-bit word: a byte held in
// a char can be spilled and reloaded as a word on 32-bit x86, a reload
// that waits for the store (and takes a shuffle fewer than _mm_set1_epi8).
inline Vec VecSplat(unsigned char byte) { return _mm_set1_epi32(static_cast<int>(byte * 0x01010101u)); }

}  // namespace

#include "sepfinder_vector.h"

int64_t WalkSse2(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                 const unsigned char **last) {
  return WalkVectors(finder, text, len, most, last);
}

const unsigned char *FirstSse2(const SepFinder &finder, const unsigned char *text, int32_t len) {
  return FirstVectors(finder, text, len);
}

// SepFinder's AVX2 path, for 32- and 64-bit x86: the vector search
// (sepfinder_vector.h) on 32-byte vectors, two blocks a step of 64 starts.
//
// This file is compiled for AVX2 and runs only once CpuHasAvx2()
// (sepfinder_cpuid.cpp, compiled without it) has said so. No 32-byte
// vector is kept in an object: the DLL's stack may be aligned to only four
// bytes, and only a function's own locals can be realigned.
#include <immintrin.h>

#include <cstdint>

namespace {

typedef __m256i Vec;
enum { kWidth = 32 };

inline Vec VecLoad(const unsigned char *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); }
inline Vec VecLoadAligned(const unsigned char *p) { return _mm256_load_si256(reinterpret_cast<const __m256i *>(p)); }
inline Vec VecEqual(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
inline Vec VecAnd(Vec a, Vec b) { return _mm256_and_si256(a, b); }
inline Vec VecOr(Vec a, Vec b) { return _mm256_or_si256(a, b); }
inline unsigned VecMask(Vec v) { return static_cast<unsigned>(_mm256_movemask_epi8(v)); }
// As the SSE2 file's: from a 32-bit word, a broadcast of one register.
inline Vec VecSplat(unsigned char byte) { return _mm256_set1_epi32(static_cast<int>(byte * 0x01010101u)); }

}  // namespace

#include "sepfinder_vector.h"

int64_t WalkAvx2(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                 const unsigned char **last) {
  return WalkVectors(finder, text, len, most, last);
}

const unsigned char *FirstAvx2(const SepFinder &finder, const unsigned char *text, int32_t len) {
  return FirstVectors(finder, text, len);
}

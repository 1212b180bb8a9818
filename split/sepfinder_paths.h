// Between the search's portable part and its processor-specific part.
#ifndef BRANTLECOVE_SEPFINDER_PATHS_H
#define BRANTLECOVE_SEPFINDER_PATHS_H

#include "sepfinder.h"

// The search's own invariants, checked in checked builds (the native
// sanitizer build and a build of the search tests for Wine), never in the
// released DLL.
#if defined(BRANTLECOVE_CHECKED)
[[noreturn]] void SepCheckFailed(const char *what, const char *file, int line);
#define SEP_CHECK(cond) ((cond) ? (void)0 : SepCheckFailed(#cond, __FILE__, __LINE__))
#else
#define SEP_CHECK(cond) ((void)sizeof(cond))  // unevaluated: no code, and no unused names
#endif

// The portable search.
const unsigned char *FindSepPortable(const SepFinder &finder, const unsigned char *text, int32_t len);
// The portable skip from start `from` on: the first start up to last whose
// window ends in the separator's last pair, or -1. finder.len >= LongSep,
// and last is at most the text's last start.
int32_t SkipToCandidate(const SepFinder &finder, const unsigned char *text, int32_t last, int32_t from);

// Provided by the build's SIMD file: whether this processor runs the SSE2
// path, and that path. len >= finder.len.
bool CpuHasSse2();
// Its decision on 32-bit x86, from what CPUID reports: the highest basic
// leaf (0 without CPUID) and leaf 1's EDX. Defined with CpuHasSse2 on x86.
bool Sse2InCpuid(uint32_t max_leaf, uint32_t leaf1_edx);
const unsigned char *FindSepSse2(const SepFinder &finder, const unsigned char *text, int32_t len);

#endif

// SepFinder on processors without a SIMD path of ours: portable only.
#include "sepfinder_paths.h"

// Answers no to both processor checks and still defines the SSE2 and AVX2 entry points, each
// forwarding its arguments unchanged to the portable search.
bool CpuHasSse2() { return false; }
bool CpuHasAvx2() { return false; }

int64_t WalkSse2(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                 const unsigned char **last) {
  // The precondition carries over: len must be at least finder.len.
  return WalkPortable(finder, text, len, most, last);
}

int64_t WalkAvx2(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                 const unsigned char **last) {
  return WalkPortable(finder, text, len, most, last);
}

const unsigned char *FirstSse2(const SepFinder &finder, const unsigned char *text, int32_t len) {
  return FirstPortable(finder, text, len);
}

const unsigned char *FirstAvx2(const SepFinder &finder, const unsigned char *text, int32_t len) {
  // Null when the text holds no match, as FirstPortable returns it.
  return FirstPortable(finder, text, len);
}

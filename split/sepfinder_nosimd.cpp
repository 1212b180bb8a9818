// SepFinder on processors without a SIMD path of ours: portable only.
#include "sepfinder_paths.h"

bool CpuHasSse2() { return false; }

const unsigned char *FindSepSse2(const SepFinder &finder, const unsigned char *text, int32_t len) {
  return FindSepPortable(finder, text, len);
}

// Between the search's portable part and its processor-specific part.
#ifndef BRANTLECOVE_SEPFINDER_PATHS_H
#define BRANTLECOVE_SEPFINDER_PATHS_H

#include "sepfinder.h"

// The portable search, which the SSE2 one falls back on.
const unsigned char *FindSepPortable(const SepFinder &finder, const unsigned char *text, int32_t len);

// Provided by the build's SIMD file: whether this processor runs the SSE2
// path, and that path. len >= finder.len.
bool CpuHasSse2();
const unsigned char *FindSepSse2(const SepFinder &finder, const unsigned char *text, int32_t len);

#endif

// The searches the benchmark compares, each answering with the offset of
// the leftmost match or -1. Peers differ by platform (searchers_glibc.cpp,
// searchers_msvcrt.cpp); ours and the read pass are the same everywhere.
#ifndef BRANTLECOVE_BENCH_SEARCHERS_H
#define BRANTLECOVE_BENCH_SEARCHERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "sepfinder.h"

struct Searcher {
  const char *name;
  bool one_byte_only;
  bool targeted;  // counts as a peer for the targets (Hyperscan, on AVX2, is only reported)
  // Called once per row, outside the timing, for what a searcher builds
  // from the separator ahead of time (Hyperscan's database).
  void *(*prepare)(const std::string &sep);
  long (*search)(void *prepared, const std::string &text, const std::string &sep);
  void (*release)(void *prepared);
};

std::vector<Searcher> Peers();

// Peers on every platform: the C library's memchr (one byte) and
// std::string_view::find, with nothing to prepare or release.
long PeerMemchr(void *, const std::string &text, const std::string &sep);
long PeerStringView(void *, const std::string &text, const std::string &sep);
void *NoPreparation(const std::string &sep);
void NothingToRelease(void *prepared);

// The library's search on its best path and on the portable one.
long OursBest(void *, const std::string &text, const std::string &sep);
long OursPortable(void *, const std::string &text, const std::string &sep);

// Every path of the library's registry that this processor runs, in the
// registry's order, the fastest (the one PrepareSep takes) marked.
struct OurPath {
  std::string name;
  SepPath path;
  bool fastest;
};
std::vector<OurPath> OurPaths();
// The library's search on one path, prepared per call as the library does:
// the first match's offset or -1, or the count of non-overlapping matches.
long OursFirst(SepPath path, const std::string &text, const std::string &sep);
int64_t OursCount(SepPath path, const std::string &text, const std::string &sep);

// Loads and compares every 16-byte block of the text once: no exact
// search can do less. Returns a value that depends on every block.
long ReadPass(void *, const std::string &text, const std::string &sep);

#endif

// Reference searches, the best known algorithms for each text, built into
// the benchmarks so that Wine, whose C runtime has no memmem, has them too.
// Written for the benchmark from the published algorithms, apart from the
// library's own search:
// - Two-Way (Crochemore and Perrin, 1991): the critical factorisation from
//   the two maximal suffixes, remembering what matched of a periodic
//   separator;
// - a packed-pair SSE2 filter, sixteen starts a step on two of the
//   separator's bytes, each candidate verified with Two-Way's comparisons
//   and shift. It starts on the rank table's two rarest bytes; after a
//   burst of false positives it re-arms on a second pair chosen from the
//   text: the offset where most of the burst's candidates failed, and the
//   separator's byte rarest in the text just read. If that pair bursts
//   too, it runs Two-Way alone for a stretch (doubling, to 256 KiB) and
//   re-arms after it;
// - a std::string::find loop, and the platform's own (glibc's memmem).
// Each answers with the leftmost match's offset or -1, or counts the
// non-overlapping matches, leftmost first, preparing from scratch.
#ifndef BRANTLECOVE_BENCH_REFERENCES_H
#define BRANTLECOVE_BENCH_REFERENCES_H

#include <cstdint>
#include <string>
#include <vector>

struct Reference {
  const char *name;
  long (*first)(const std::string &text, const std::string &sep);
  int64_t (*count)(const std::string &text, const std::string &sep);
};

// The built-in references, then the platform's (PlatformReferences).
std::vector<Reference> References();
// Provided by searchers_glibc.cpp or searchers_msvcrt.cpp.
std::vector<Reference> PlatformReferences();

#endif

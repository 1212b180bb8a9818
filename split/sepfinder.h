// SepFinder: the separator search. A separator is prepared once per call,
// then searched for from any position, for its first occurrence or for
// many in one walk.
//
// Every path finds the leftmost occurrence, byte for byte, never reads a
// byte outside the text or the separator, and takes its way through a
// text by that text alone: no clock, no count of time.
#ifndef BRANTLECOVE_SEPFINDER_H
#define BRANTLECOVE_SEPFINDER_H

#include <cstdint>

// Portable: a machine word of starts at a time, filtered from two bytes on
// on a pair of the separator's bytes as Sse2 is; from LongSep bytes, a
// skip on a hash of each window's last two bytes, until it floods. Sse2:
// sixteen starts at a time, filtered on two of the separator's bytes (its
// ends for one match, the rarest by the rank table for many), then, after
// a burst of false candidates, the pair that the text just seen passes
// least, or, where every pair passes too often, three to eight of its
// bytes together. From two bytes on, both verify with Two-Way and rest a
// filter that stops paying (sepfinder_gauge.h), Two-Way running alone
// meanwhile. Avx2: the same search as Sse2 (one body, sepfinder_vector.h)
// on 32 starts a vector, where CPUID says the processor and the OS have it.
enum class SepPath : unsigned char { Portable, Sse2, Avx2 };

struct SepFinder;
// A path's walk: up to `most` (>= 1) non-overlapping occurrences among the
// len (>= the separator's length) bytes at text, leftmost first; returns
// how many, and leaves the start of the last in *last.
typedef int64_t (*SepWalkFn)(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                             const unsigned char **last);
// A path's first match: the leftmost occurrence among the len (>= the
// separator's length) bytes at text, or null. One call's search, as the
// walk would find it with most 1, handed back as a value: a short field
// pays no frame for an answer kept in memory.
typedef const unsigned char *(*SepFirstFn)(const SepFinder &finder, const unsigned char *text, int32_t len);

// The one list of search paths (kSepPaths in sepfinder.cpp), slowest first,
// each row at its SepPath's index: its name, whether this processor runs
// it, its walk and its first match. A new path is a SepPath value, a row
// there, its file (its walk, first match and processor check, declared in
// sepfinder_paths.h; FirstPortable serves a path without a first match of
// its own) and that file's line in CMakeLists.txt; a file built only for
// some processors also gets a stub for the others, as sepfinder_nosimd.cpp
// is the vector files'.
struct SepPathInfo {
  SepPath path;
  const char *name;
  bool (*available)();
  SepWalkFn walk;
  SepFirstFn first;
};
// Every path, and how many there are.
const SepPathInfo *SepPaths(int *count);
const SepPathInfo &SepPathOf(SepPath path);

// From this length the portable path skips on pairs, past its first
// starts, rather than filtering a word of starts at a time: 24, past the
// longest separator the host passes, since the word-wise filter won at
// every length measured. bench/tune.sh measures it again (building with
// -DSEP_TUNE_LONG_SEP=n); bench/tuning.md has the figures.
#ifndef SEP_TUNE_LONG_SEP
#define SEP_TUNE_LONG_SEP 24
#endif
enum { LongSep = SEP_TUNE_LONG_SEP };

// What preparing a separator makes: nothing a text may not need. Two-Way's
// factorisation and the skip table are made by the search itself, only
// when a text calls for them.
struct SepFinder {
  const unsigned char *bytes;
  int32_t len;
  SepPath path;
  int32_t rare_first, rare_second;  // offsets of the filter's first pair: the rarer byte, then the other
  bool pair_final;  // false: a walk of many matches may rank all the separator's bytes for a better pair
};

// The fastest path this processor has. len >= 1.
void PrepareSep(SepFinder *finder, const unsigned char *sep, int32_t len);
// A chosen path, for tests and benchmarks; it must be available.
void PrepareSepOn(SepFinder *finder, const unsigned char *sep, int32_t len, SepPath path);
bool SepPathAvailable(SepPath path);
// The fastest path this processor runs, the one PrepareSep takes.
SepPath FastestSepPath();

// The leftmost occurrence of the separator among the len bytes at text, or null.
const unsigned char *FindSep(const SepFinder &finder, const unsigned char *text, int32_t len);
// How many non-overlapping occurrences the len bytes at text hold, leftmost first.
int64_t CountSeps(const SepFinder &finder, const unsigned char *text, int32_t len);
// Skips up to n non-overlapping occurrences, leftmost first, in one walk:
// how many it skipped, with *after just past the last of them (text when none).
int64_t SkipSeps(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t n,
                 const unsigned char **after);

#endif

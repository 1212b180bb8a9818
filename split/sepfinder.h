// SepFinder: the separator search. A separator is prepared once per call,
// then searched for from any position.
//
// Every path finds the leftmost occurrence, byte for byte, never reads a
// byte outside the text or the separator, and compares at most the
// separator's length per candidate start.
#ifndef BRANTLECOVE_SEPFINDER_H
#define BRANTLECOVE_SEPFINDER_H

#include <cstdint>

// Portable: memchr for one byte, a machine word of starts at a time for
// two and three, a skip on a hash of each window's last two bytes from
// LongSep on. Sse2: sixteen starts at a time, filtered on the
// separator's two rarest bytes; when the filter passes too many candidates,
// on the rarest byte and an end of the separator. From two bytes on, both
// verify each candidate with Two-Way, and rest a filter that stops paying
// for a stretch of the text, then try it again.
enum class SepPath : unsigned char { Portable, Sse2 };

struct SepFinder;
typedef const unsigned char *(*SepFindFn)(const SepFinder &finder, const unsigned char *text, int32_t len);

// The one list of search paths (kSepPaths in sepfinder.cpp), slowest first,
// each row at its SepPath's index: its name, whether this processor runs
// it, and its search. A new path is a file, a row there and its CMake line.
struct SepPathInfo {
  SepPath path;
  const char *name;
  bool (*available)();
  SepFindFn find;
};
// Every path, and how many there are.
const SepPathInfo *SepPaths(int *count);
const SepPathInfo &SepPathOf(SepPath path);

// From this length the portable path skips on pairs rather than testing a
// word of starts at a time. bench/tune.sh measures it again (building with
// -DSEP_TUNE_LONG_SEP=n); bench/tuning.md has the figures.
#ifndef SEP_TUNE_LONG_SEP
#define SEP_TUNE_LONG_SEP 4
#endif
// The skip table's size: one entry per hash of a window's last two bytes.
enum { LongSep = SEP_TUNE_LONG_SEP, SepHashSize = 256 };

struct SepFinder {
  const unsigned char *bytes;
  int32_t len;
  SepPath path;
  int32_t rare_first, rare_second;  // offsets of the filter bytes: the rarest, then the next rarest
  // Two-Way's critical factorisation: the right part begins at critical;
  // period is the shift once it has matched, the separator's period when
  // periodic (then what matched of it is remembered).
  int32_t critical, period;
  bool periodic;
  unsigned char stride;       // the skip for a pair the separator lacks
  unsigned char final_shift;  // the skip from a candidate of the skip table
  unsigned char shift[SepHashSize];  // 0 marks a candidate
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

#endif

// Between the search's parts: what the paths share, each defined in a
// file compiled without SIMD, so that a vector path's copy of nothing can
// be the one the linker keeps.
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

// The paths' walks (SepWalkFn), first matches (SepFirstFn) and the vector
// paths' processor checks.
int64_t WalkPortable(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                     const unsigned char **last);
int64_t WalkSse2(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                 const unsigned char **last);
// The portable path's first match, which serves a path with no first
// match of its own.
const unsigned char *FirstPortable(const SepFinder &finder, const unsigned char *text, int32_t len);
const unsigned char *FirstSse2(const SepFinder &finder, const unsigned char *text, int32_t len);
bool CpuHasSse2();
// Its decision on 32-bit x86, from what CPUID reports: the highest basic
// leaf (0 without CPUID) and leaf 1's EDX. Defined with CpuHasSse2 on x86.
bool Sse2InCpuid(uint32_t max_leaf, uint32_t leaf1_edx);
int64_t WalkAvx2(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                 const unsigned char **last);
const unsigned char *FirstAvx2(const SepFinder &finder, const unsigned char *text, int32_t len);
bool CpuHasAvx2();
// Its decision, from the highest basic leaf, leaf 1's ECX (AVX, OSXSAVE),
// leaf 7's EBX (AVX2) and XCR0, the state the OS saves (0 when OSXSAVE is
// clear, since XGETBV then faults). Defined with CpuHasAvx2 on x86.
bool Avx2InCpuid(uint32_t max_leaf, uint32_t leaf1_ecx, uint32_t leaf7_ebx, uint64_t xcr0);

// The filter's first pair, into rare_first and rare_second
// (sepfinder_pair.cpp): the separator's ends, the rarer by the rank table
// first, which costs a short field two look-ups.
void ChooseFilterPair(SepFinder *finder);
// The separator's two rarest bytes by the rank table, for a walk of many
// matches, which pays for ranking every byte once.
void RankFilterPair(const SepFinder &finder, int32_t *first, int32_t *second);
// A pair for a text that floods the one in use (*first, *second): one that
// the count bytes at seen pass at most half as often, into *first and
// *second; false, leaving them, when there is none.
bool ChoosePairFromText(const SepFinder &finder, const unsigned char *seen, int32_t count, int32_t *first,
                        int32_t *second);
// How many of the starts in the count bytes at seen pass the n offsets.
int32_t FilterPasses(const SepFinder &finder, const unsigned char *seen, int32_t count, const int32_t *offsets,
                     int32_t n);
// For a text that every pair floods: up to WideMost offsets, starting with
// the pair (first, second), that together the starts in the count bytes at
// seen pass at most half as often as the pair, into offsets; how many
// (3 or more), or 0 when there are none. again: a pair picked from the
// text has flooded too, so at least three whatever the seen starts tell.
enum { WideMost = 8 };
int32_t ChooseWideFromText(const SepFinder &finder, const unsigned char *seen, int32_t count, int32_t first,
                           int32_t second, bool again, int32_t *offsets);

// What a walk's filter tests: its pair (first, second), or, while wide > 0,
// the wide offsets together; picked once a pair came from the text.
struct FilterPick {
  int32_t first, second, wide;
  int32_t offsets[WideMost];
  bool picked;
};
// After a flood at start `at` of the len bytes at text, every path's choice:
// a pair that the text either side of the window passes at most half as
// often as what *pick tests, or three to WideMost offsets that pass at most
// half as often as the best pair, into *pick; false, leaving it, when there
// is neither. A wide pick is replaced only by what passes half as many of
// the starts seen, or by a wider one.
bool RepickFromText(const SepFinder &finder, const unsigned char *text, int32_t len, int32_t at, FilterPick *pick);

// The skip on a hash of each window's last two bytes (sepfinder_skip.cpp),
// for separators of LongSep bytes and more.
enum { SepHashSize = 256 };
struct SkipTable {
  unsigned char stride;       // the skip for a pair the separator lacks
  unsigned char final_shift;  // a shift that is safe from any start the skip gives
  unsigned char shift[SepHashSize];  // 0 marks a candidate
};
void MakeSkipTable(const unsigned char *sep, int32_t len, SkipTable *table);
// The first start from `from` up to last whose window ends in a pair that
// hashes as the separator's last pair; or, when there is none, a start past
// last before which there is none. last is at most the text's last start.
int32_t SkipToCandidate(const SkipTable &table, int32_t m, const unsigned char *text, int32_t last, int32_t from);

// Two-Way's critical factorisation (sepfinder_twoway.cpp): the right part
// begins at critical; period is the shift once it has matched, the
// separator's period when periodic (then what matched of it is remembered).
struct TwoWayPlan {
  int32_t critical, period;
  bool periodic;
};
TwoWayPlan PlanTwoWay(const unsigned char *sep, int32_t len);

#endif

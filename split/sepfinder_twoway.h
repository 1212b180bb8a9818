// Two-Way (Crochemore and Perrin), the search's verifier on both paths,
// driven by a filter that proposes candidate starts: the SSE2 pair filter
// or the portable skip. Two-Way compares at most two bytes per start
// whatever the text, so a flood of candidates costs the filter's overhead
// and no more; when the filter stops paying for itself, measured over each
// window of its recent candidates, Two-Way runs alone for a stretch and the
// filter is then tried again, so that no burst decides the rest of a call.
//
// Everything here has internal linkage: the SSE2 file includes it too,
// and its copy must stay its own.
#ifndef BRANTLECOVE_SEPFINDER_TWOWAY_H
#define BRANTLECOVE_SEPFINDER_TWOWAY_H

#include <cstdint>

#include "sepfinder_paths.h"

// The tuning numbers, each with its reason in bench/tuning.md.
#ifndef SEP_TUNE_WINDOW
#define SEP_TUNE_WINDOW 32
#endif
#ifndef SEP_TUNE_REFILTER_EVERY
#define SEP_TUNE_REFILTER_EVERY 32
#endif
#ifndef SEP_TUNE_MIN_SKIP
#define SEP_TUNE_MIN_SKIP 4
#endif
#ifndef SEP_TUNE_FILTER_COST
#define SEP_TUNE_FILTER_COST 200
#endif
#ifndef SEP_TUNE_REST_FIRST
#define SEP_TUNE_REST_FIRST 256
#endif
#ifndef SEP_TUNE_REST_MOST
#define SEP_TUNE_REST_MOST 8192
#endif

namespace {

// The filter is judged on each window of Window candidates: passing fewer
// than one start in RefilterEvery, it pays. When the first filter does not,
// it rests for RestFirst starts, twice as long each time it fails again at
// once, up to RestMost, and is then tried again. While it rests, its next
// filter takes over, judged the same way; after the last, Two-Way runs
// alone if that did less per start: Two-Way's attempts, plus FilterCost
// hundredths of an attempt per candidate for the filter, against Two-Way's
// attempts when it last ran alone; until it has, the filter wins when its
// candidates lie at least MinSkip starts apart.
enum : int32_t {
  Window = SEP_TUNE_WINDOW,
  RefilterEvery = SEP_TUNE_REFILTER_EVERY,
  MinSkip = SEP_TUNE_MIN_SKIP,
  FilterCost = SEP_TUNE_FILTER_COST,
  RestFirst = SEP_TUNE_REST_FIRST,
  RestMost = SEP_TUNE_REST_MOST
};

// Filter: int32_t Next(int32_t from, int32_t limit), the first start from
// `from` on that may match; or a start past limit before which none does
// (a fast filter may look further); or -1 when none does at all.
// bool Refilter(), another filter for a text
// that floods this one, false when it has none left; void Rearm(), back to
// its first filter; int32_t Floor(), a shift that is safe from any start
// it gave; uint64_t Clock(), the processor's tick count, or 0 for a filter
// judged only by counting.
// One Two-Way attempt at start j: true on a match; otherwise j and memory
// (how many of the separator's first bytes are known to match at j, after
// a shift by the period of a periodic separator) move on. A mismatch in
// the right part shifts at least floor, which the filter may know is safe.
inline bool Attempt(const SepFinder &finder, const unsigned char *text, int32_t &j, int32_t &memory,
                    int32_t floor = 1) {
  const unsigned char *const x = finder.bytes;
  const int32_t m = finder.len, c = finder.critical;
  // The right part, from the critical point on.
  int32_t i = c > memory ? c : memory;
  while (i < m && x[i] == text[j + i]) ++i;
  if (i < m) {
    const int32_t shift = i - c + 1;
    j += shift > floor ? shift : floor;
    memory = 0;
    return false;
  }
  // The left part, from right to left, down to what is known.
  i = c;
  while (i > memory && x[i - 1] == text[j + i - 1]) --i;
  if (i <= memory) return true;
  j += finder.period;
  memory = finder.periodic ? m - finder.period : 0;
  return false;
}

template <class Filter>
const unsigned char *TwoWaySearch(const SepFinder &finder, const unsigned char *text, int32_t len, Filter &filter) {
  const int32_t m = finder.len, last = len - m;
  SEP_CHECK(m >= 2 && finder.critical >= 0 && finder.critical < m && finder.period >= 1 && finder.period <= m);
  int32_t j = 0, memory = 0;
  // Since `from`: Two-Way's attempts, and the candidates the filter gave;
  // Two-Way alone made alone_attempts in alone_span starts when last measured.
  int32_t from = 0, attempts = 0, candidates = 0;
  int64_t alone_attempts = 100 + FilterCost, alone_span = 100 * MinSkip;
  // A filter with a clock is judged by it instead, against Two-Way alone
  // when last timed: alone_ticks in alone_timed starts.
  uint64_t since = filter.Clock(), alone_ticks = 0;
  int64_t alone_timed = 0;
  // While the first filter rests: where it is tried again.
  int32_t rest = RestFirst, rested_until = -1;
  while (j <= last) {
    if (rested_until >= 0 && j >= rested_until) {
      rested_until = -1;
      filter.Rearm();
      from = j, attempts = candidates = 0;
      since = filter.Clock();
    }
    if (memory == 0) {
      // While the first filter rests, a slower one stops where it is tried again.
      const int32_t limit = rested_until >= 0 ? rested_until - 1 : last;
      const int32_t next = filter.Next(j, limit);
      if (next < 0 || next > last) return nullptr;
      SEP_CHECK(next >= j);
      j = next;
      if (next > limit) continue;  // to the first filter again
      if (++candidates == Window) {
        const int32_t span = j + 1 - from;
        bool alone = false;
        if (span < Window * RefilterEvery) {
          if (rested_until < 0) {
            rested_until = last - j > rest ? j + 1 + rest : last + 1;  // the filter has already passed j
            rest = rest < RestMost / 2 ? rest * 2 : RestMost;
          }
          bool slower;
          if (since != 0) {  // a filter with a clock: Two-Way alone is timed first, then compared
            slower = alone_timed == 0 ||
                     (filter.Clock() - since) * static_cast<uint64_t>(alone_timed) > alone_ticks * static_cast<uint64_t>(span);
          } else {
            const int64_t cost = 100 * int64_t{attempts} + int64_t{FilterCost} * candidates;
            slower = cost * alone_span > 100 * alone_attempts * span;
          }
          alone = !filter.Refilter() && slower;
        } else if (rested_until < 0) {
          rest = RestFirst;
        }
        from = j, attempts = candidates = 0;
        since = filter.Clock();
        if (alone) {
          // Two-Way alone to the end of the rest, measured.
          int32_t n = 0;
          for (; j < rested_until; ++n)
            if (Attempt(finder, text, j, memory)) return text + j;
          if (j > from) {
            alone_attempts = n, alone_span = j - from;
            const uint64_t now = filter.Clock();
            if (now > since) alone_ticks = now - since, alone_timed = j - from;
          }
          continue;
        }
      }
    }
    ++attempts;
    if (Attempt(finder, text, j, memory, memory == 0 ? filter.Floor() : 1)) return text + j;
  }
  return nullptr;
}

}  // namespace

#endif

// FilterGauge: what a search's filter has seen, and when it rests. The
// search tells it of each candidate that did not match; it judges each
// window of Window such misses by the starts they spanned, against fixed
// bounds and nothing else (no clock, no other stretch of the text), so the
// same text takes the same path on every machine and under every load.
//
// Internal linkage: the SSE2 file includes it too.
#ifndef BRANTLECOVE_SEPFINDER_GAUGE_H
#define BRANTLECOVE_SEPFINDER_GAUGE_H

#include <cstdint>

// The tuning numbers, each with its reason in bench/tuning.md.
#ifndef SEP_TUNE_WINDOW
#define SEP_TUNE_WINDOW 32
#endif
#ifndef SEP_TUNE_SPARSE_EVERY
#define SEP_TUNE_SPARSE_EVERY 64
#endif
#ifndef SEP_TUNE_WIDE_SPARSE_EVERY
#define SEP_TUNE_WIDE_SPARSE_EVERY 512
#endif
#ifndef SEP_TUNE_MIN_SKIP
#define SEP_TUNE_MIN_SKIP 3
#endif
#ifndef SEP_TUNE_REST_FIRST
#define SEP_TUNE_REST_FIRST 256
#endif
#ifndef SEP_TUNE_WIDE_REPICKS
#define SEP_TUNE_WIDE_REPICKS 2
#endif
#ifndef SEP_TUNE_REST_MOST
#define SEP_TUNE_REST_MOST 8192
#endif

namespace {

// A window of misses at most one in SparseEvery starts: the filter pays.
// Denser: it picks another pair from the text, once until it pays again or
// has rested. Denser than one in MinSkip even so: it rests, RestFirst
// starts, twice as long each time it floods again, up to RestMost. A
// filter that can go wide (three or more bytes together) pays only below
// one miss in WideSparseEvery starts and picks up to WideRepicks times,
// the last of which may take the wide filter without seeing it pay.
enum : int32_t {
  Window = SEP_TUNE_WINDOW,
  SparseEvery = SEP_TUNE_SPARSE_EVERY,
  MinSkip = SEP_TUNE_MIN_SKIP,
  RestFirst = SEP_TUNE_REST_FIRST,
  RestMost = SEP_TUNE_REST_MOST,
  WideSparseEvery = SEP_TUNE_WIDE_SPARSE_EVERY,
  WideRepicks = SEP_TUNE_WIDE_REPICKS
};

// How a gauge judges: the bound of a paying window, and the re-picks a
// streak may ask for.
struct GaugeBounds {
  int32_t sparse_every, repicks;
};
constexpr GaugeBounds kPairBounds = {SparseEvery, 1}, kWideBounds = {WideSparseEvery, WideRepicks};

class FilterGauge {
 public:
  enum Verdict { Keep, Repick, Rest };

  explicit FilterGauge(int32_t from, GaugeBounds bounds = kPairBounds) : from_(from), bounds_(bounds) {}

  // A candidate at start `at` that did not match.
  Verdict Missed(int32_t at) {
    if (++misses_ < Window) return Keep;
    const int32_t span = at + 1 - from_;
    from_ = at + 1;
    misses_ = 0;
    flooded_ = span < Window * MinSkip;
    if (span >= Window * bounds_.sparse_every) {
      repicks_ = 0;
      rest_ = RestFirst;
      return Keep;
    }
    if (repicks_ < bounds_.repicks) {
      ++repicks_;
      return Repick;
    }
    return flooded_ ? Rest : Keep;
  }

  // The filter had no other pair to pick.
  Verdict NoOtherPair() const { return flooded_ ? Rest : Keep; }

  // The filter rests from start `at`: the start where it is tried again,
  // past last when the rest runs to the end.
  int32_t RestFrom(int32_t at, int32_t last) {
    const int32_t until = last - at >= rest_ ? at + rest_ : last + 1;
    rest_ = rest_ < RestMost / 2 ? rest_ * 2 : RestMost;
    repicks_ = 0;
    return until;
  }

  // Tried again from start `at`, with a window of its own.
  void Rearm(int32_t at) {
    from_ = at;
    misses_ = 0;
  }

 private:
  int32_t from_, misses_ = 0, rest_ = RestFirst;
  GaugeBounds bounds_;
  int32_t repicks_ = 0;
  bool flooded_ = false;
};

}  // namespace

#endif

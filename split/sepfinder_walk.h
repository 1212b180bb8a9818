// The walk from two bytes on, on every path: a filter proposes candidate
// starts, Two-Way verifies them, and a FilterGauge says when the filter
// picks another pair or rests. While it rests Two-Way runs alone; it is
// then tried again. One walk counts or skips many matches, so a dense
// text pays the filter's set-up once, not once a match.
//
// A filter has int32_t Next(int32_t from, int32_t limit): the first start
// from `from` up to limit that may match, or a start past limit before
// which none does (one past the last start: none at all); int32_t Floor():
// a shift that is safe from any start it gave; bool Repick(int32_t at):
// another pair from the text seen up to start `at`, false when it has none;
// bool Same(int32_t j, const Verifier &): whether the separator lies at j.
// GaugeOf<Filter> gives the bounds its gauge judges by (sepfinder_gauge.h):
// a pair's, unless the filter's file says otherwise for its filter.
//
// Internal linkage: the SSE2 file includes it too.
#ifndef BRANTLECOVE_SEPFINDER_WALK_H
#define BRANTLECOVE_SEPFINDER_WALK_H

#include <cstdint>

#include "sepfinder_gauge.h"
#include "sepfinder_paths.h"
#include "sepfinder_twoway.h"

namespace {

template <class Filter>
struct GaugeOf {
  static constexpr GaugeBounds bounds = kPairBounds;
};

// The skip as a filter, its table made on first use.
class SkipFilter {
 public:
  SkipFilter(const SepFinder &finder, const unsigned char *text, int32_t last)
      : sep_(finder.bytes), text_(text), m_(finder.len), last_(last) {}

  int32_t Next(int32_t from, int32_t limit) {
    if (!made_) MakeSkipTable(sep_, m_, &table_), made_ = true;
    return SkipToCandidate(table_, m_, text_, limit < last_ ? limit : last_, from);
  }
  int32_t Floor() const { return table_.final_shift; }
  static bool Repick(int32_t) { return false; }
  static bool Same(int32_t j, const Verifier &verify) { return verify.Same(j); }

 private:
  const unsigned char *sep_, *text_;
  int32_t m_, last_;
  bool made_ = false;
  SkipTable table_;
};

template <class Filter>
class Walker {
 public:
  Walker(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most, Filter &filter)
      : text_(text), m_(finder.len), last_(len - finder.len), most_(most), filter_(filter),
        verify_(finder, text, len - finder.len) {
    SEP_CHECK(m_ >= 2 && m_ <= len && most >= 1);
  }

  // How many matches, the last one's start in *last.
  int64_t Run(const unsigned char **last) {
    FilterGauge gauge(0, GaugeOf<Filter>::bounds);
    while (j_ <= last_ && !Done()) {
      const int32_t c = filter_.Next(j_, last_);
      if (c > last_) break;
      j_ = c;
      if (Verify()) {
        Matched();
        continue;
      }
      Floor(c, filter_.Floor());
      FilterGauge::Verdict verdict = gauge.Missed(c);
      if (verdict == FilterGauge::Repick && !filter_.Repick(c)) verdict = gauge.NoOtherPair();
      if (verdict != FilterGauge::Rest) continue;
      RestUntil(gauge.RestFrom(j_, last_));
      gauge.Rearm(j_);
    }
    if (found_ > 0) *last = text_ + last_match_;
    return found_;
  }

 private:
  bool Done() const { return found_ == most_; }

  // Whether the separator lies at candidate j; if not, j moves on to the
  // next start worth trying (past the last start when none).
  bool Verify() {
    if (verify_.Planned()) return verify_.TwoWayFrom(j_);
    if (filter_.Same(j_, verify_)) return true;
    ++j_;
    verify_.Missed();
    return false;
  }

  void Matched() {
    last_match_ = j_;
    ++found_;
    j_ += m_;
  }

  // After a miss at candidate c, j is at least c + floor.
  void Floor(int32_t c, int32_t floor) {
    if (j_ < c + floor) j_ = c + floor;
  }

  // The filter rests up to start `until`: Two-Way alone.
  void RestUntil(int32_t until) {
    verify_.Plan();
    while (j_ < until && j_ <= last_ && !Done())
      if (verify_.TwoWayFrom(j_)) Matched();
  }

  const unsigned char *text_;
  int32_t m_, last_;
  int64_t most_, found_ = 0;
  int32_t j_ = 0, last_match_ = 0;
  Filter &filter_;
  Verifier verify_;
};

template <class Filter>
int64_t Walk(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
             const unsigned char **last, Filter &filter) {
  Walker<Filter> walker(finder, text, len, most, filter);
  return walker.Run(last);
}

}  // namespace

#endif

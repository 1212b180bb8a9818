// Two-Way (Crochemore and Perrin), the search's verifier on every path:
// it compares at most about two bytes per start whatever the text. Its
// factorisation is made on first need: a short field's first candidates
// are compared plainly, and only a text that keeps missing pays for it.
//
// Everything here has internal linkage: the SSE2 file includes it too,
// and its copy must stay its own.
#ifndef BRANTLECOVE_SEPFINDER_TWOWAY_H
#define BRANTLECOVE_SEPFINDER_TWOWAY_H

#include <cstdint>

#include "sepfinder_paths.h"

// The tuning number, with its reason in bench/tuning.md.
#ifndef SEP_TUNE_PLAIN_MISSES
#define SEP_TUNE_PLAIN_MISSES 8
#endif

namespace {

// Candidates that may miss, each compared plainly, before Two-Way's
// factorisation is made: at most this many times the separator's length
// in compares, for a text that needs it no further.
enum : int32_t { PlainMisses = SEP_TUNE_PLAIN_MISSES };

class Verifier {
 public:
  Verifier(const SepFinder &finder, const unsigned char *text, int32_t last)
      : x_(finder.bytes), text_(text), m_(finder.len), last_(last) {}

  // The plain comparison at start j, for filters without a faster one.
  bool Same(int32_t j) const {
    const unsigned char *t = text_ + j;
    int32_t i = 0;
    while (i < m_ && x_[i] == t[i]) ++i;
    return i == m_;
  }

  // Whether Two-Way's factorisation is made; until it is, a candidate is
  // compared plainly, and each that misses is counted here.
  bool Planned() const { return planned_; }
  void Missed() {
    if (++misses_ == PlainMisses) Plan();
  }

  // Two-Way from j, with nothing known there: true on a match at j;
  // otherwise j moves to the next start worth trying. Attempts that
  // remember part of a periodic separator follow on here, since they
  // need no filter.
  bool TwoWayFrom(int32_t &j) {
    const unsigned char *const x = x_, *const t = text_;
    const int32_t m = m_, c = plan_.critical;
    int32_t i = c;
    while (i < m && x[i] == t[j + i]) ++i;
    if (i < m) {
      j += i - c + 1;
      return false;
    }
    i = c;
    while (i > 0 && x[i - 1] == t[j + i - 1]) --i;
    if (i == 0) return true;
    j += plan_.period;
    return plan_.periodic && Remembering(j);
  }

  void Plan() {
    if (planned_) return;
    plan_ = PlanTwoWay(x_, m_);
    remembered_ = m_ - plan_.period;
    resume_ = plan_.critical > remembered_ ? plan_.critical : remembered_;
    planned_ = true;
  }

 private:
  // A periodic separator shifted by its period: its first m - period bytes
  // are known to match at j.
  bool Remembering(int32_t &j) {
    const unsigned char *const x = x_, *const t = text_;
    const int32_t m = m_, c = plan_.critical, known = remembered_;
    while (j <= last_) {
      int32_t i = resume_;
      while (i < m && x[i] == t[j + i]) ++i;
      if (i < m) {
        j += i - c + 1;
        return false;
      }
      i = c;
      while (i > known && x[i - 1] == t[j + i - 1]) --i;
      if (i <= known) return true;
      j += plan_.period;
    }
    return false;
  }

  const unsigned char *x_, *text_;
  int32_t m_, last_;
  bool planned_ = false;
  int32_t misses_ = 0;
  TwoWayPlan plan_ = {0, 1, false};
  int32_t remembered_ = 0, resume_ = 0;
};

}  // namespace

#endif

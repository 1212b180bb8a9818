// Two-Way's critical factorisation (Crochemore and Perrin), made when a
// search first needs Two-Way, never when a separator is prepared.
#include "sepfinder_paths.h"

namespace {

// The start, less one, of the separator's lexicographically greatest
// suffix under one order of the bytes (reversed: the other), and that
// suffix's period.
int32_t GreatestSuffix(const unsigned char *x, int32_t m, bool reversed, int32_t *period) {
  int32_t at = -1, j = 0, k = 1, p = 1;
  while (j + k < m) {
    const unsigned char next = x[j + k], kept = x[at + k];
    if (reversed ? next > kept : next < kept) {
      j += k;  // the suffix at `at` stays greater; its period grows to here
      k = 1;
      p = j - at;
    } else if (next == kept) {
      if (k != p) {
        ++k;
      } else {
        j += p;
        k = 1;
      }
    } else {
      at = j;  // a greater suffix starts after j
      j = at + 1;
      k = p = 1;
    }
  }
  *period = p;
  return at;
}

}  // namespace

// Of the two greatest suffixes, the later one starts the right part. If
// the left part repeats at the right part's period, so does the whole
// separator; otherwise any shift past the longer part is safe.
TwoWayPlan PlanTwoWay(const unsigned char *x, int32_t m) {
  SEP_CHECK(m >= 1);
  int32_t p, q;
  const int32_t less = GreatestSuffix(x, m, false, &p), greater = GreatestSuffix(x, m, true, &q);
  TwoWayPlan plan;
  plan.critical = (less > greater ? less : greater) + 1;
  plan.period = less > greater ? p : q;
  const int32_t c = plan.critical;
  SEP_CHECK(c >= 0 && c < m && plan.period + c <= m);
  plan.periodic = true;
  for (int32_t i = 0; i < c; ++i) plan.periodic = plan.periodic && x[i] == x[i + plan.period];
  if (!plan.periodic) plan.period = (c > m - c ? c : m - c) + 1;
  return plan;
}

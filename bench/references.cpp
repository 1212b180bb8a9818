// The adversarial table's reference searches (references.h).
#include "references.h"

#include <emmintrin.h>


#include "sepfinder.h"
#include "sepfinder_paths.h"

namespace {

// The critical factorisation: the separator splits before its byte
// ell + 1 into a left part and a right one; per is the period Two-Way
// shifts by once the right part has matched.
struct Factorisation {
  long ell, per;
  bool periodic;  // the whole separator has period per: remember what matched
};

// The library's own factorisation, so that the reference differs from the
// search in how it scans, not in where it splits.
Factorisation Factorise(const unsigned char *x, long m) {
  if (m == 1) return {-1, 1, true};
  const TwoWayPlan plan = PlanTwoWay(x, static_cast<int32_t>(m));
  return {plan.critical - 1, plan.period, plan.periodic};
}

// Two-Way from start j on; next(j) gives the first start from j that is
// worth trying (j itself without a filter), or -1 for none.
template <class Next>
long TwoWay(const unsigned char *x, long m, const unsigned char *y, long n, Next next) {
  const Factorisation f = Factorise(x, m);
  long j = 0, memory = -1;
  while (j <= n - m) {
    if (memory < 0 && (j = next(j)) < 0) return -1;
    long i = (f.ell > memory ? f.ell : memory) + 1;
    while (i < m && x[i] == y[i + j]) ++i;
    if (i < m) {
      j += i - f.ell;
      memory = -1;
      continue;
    }
    i = f.ell;
    while (i > memory && x[i] == y[i + j]) --i;
    if (i <= memory) return j;
    j += f.per;
    memory = f.periodic ? m - f.per - 1 : -1;
  }
  return -1;
}

const unsigned char *Bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// The next start from j whose two filter bytes match, sixteen starts a
// step with unaligned loads that stay inside the text.
struct PairFilter {
  const unsigned char *y, *x;
  long f, s, last;
#if defined(__GNUC__)
  __attribute__((target("sse2")))
#endif
  long operator()(long j) const {
    const __m128i a = _mm_set1_epi8(static_cast<char>(x[f])), b = _mm_set1_epi8(static_cast<char>(x[s]));
    for (; j + 15 <= last; j += 16) {
      const __m128i fa = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + j + f));
      const __m128i sb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + j + s));
      const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(fa, a), _mm_cmpeq_epi8(sb, b)));
      if (mask != 0) return j + __builtin_ctz(static_cast<unsigned>(mask));
    }
    for (; j <= last; ++j)
      if (y[j + f] == x[f] && y[j + s] == x[s]) return j;
    return -1;
  }
};

long PairTwoWay(const std::string &text, const std::string &sep) {
  SepFinder finder;  // only for its choice of filter bytes
  PrepareSep(&finder, Bytes(sep), static_cast<int32_t>(sep.size()));
  const long m = static_cast<long>(sep.size()), n = static_cast<long>(text.size());
  const PairFilter next{Bytes(text), Bytes(sep), finder.rare_first, finder.rare_second, n - m};
  return TwoWay(Bytes(sep), m, Bytes(text), n, next);
}

}  // namespace

long RefTwoWay(void *, const std::string &text, const std::string &sep) {
  return TwoWay(Bytes(sep), static_cast<long>(sep.size()), Bytes(text), static_cast<long>(text.size()),
                [](long j) { return j; });
}

long RefPairTwoWay(void *, const std::string &text, const std::string &sep) { return PairTwoWay(text, sep); }

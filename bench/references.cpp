// The benchmarks' reference searches (references.h).
#include "references.h"

#include <emmintrin.h>

#include <cstring>

#include "textfamilies.h"

#if defined(__GNUC__)
#define SSE2_FN __attribute__((target("sse2")))
#else
#define SSE2_FN
#endif

namespace {

// A separator prepared for Two-Way: it splits after x[ell] into a left
// and a right part; per is the shift once the right part has matched,
// the separator's period when periodic.
struct TwoWaySep {
  const unsigned char *x;
  long m, ell, per;
  bool periodic;
};

// The maximal suffix of x under the byte order, or under its reverse:
// where it starts, less one, and its period.
void MaximalSuffix(const unsigned char *x, long m, bool reverse, long *start, long *period) {
  long ms = -1, j = 0, k = 1, p = 1;
  while (j + k < m) {
    const unsigned char a = x[j + k], b = x[ms + k];
    if (reverse ? a > b : a < b) {  // the suffix at ms + 1 stays the larger
      j += k;
      k = 1;
      p = j - ms;
    } else if (a == b) {
      if (k == p) {
        j += p;
        k = 1;
      } else {
        ++k;
      }
    } else {  // a larger suffix starts at j + 1
      ms = j;
      j = ms + 1;
      k = p = 1;
    }
  }
  *start = ms;
  *period = p;
}

TwoWaySep Factorise(const unsigned char *x, long m) {
  long ell, per, ell_r, per_r;
  MaximalSuffix(x, m, false, &ell, &per);
  MaximalSuffix(x, m, true, &ell_r, &per_r);
  if (ell_r >= ell) ell = ell_r, per = per_r;  // the later start; on a tie, the reverse order's
  if (std::memcmp(x, x + per, static_cast<size_t>(ell + 1)) == 0) return {x, m, ell, per, true};
  const long longer = ell + 1 > m - ell - 1 ? ell + 1 : m - ell - 1;
  return {x, m, ell, longer + 1, false};
}

long TwoWayFind(const TwoWaySep &s, const unsigned char *y, long n) {
  const unsigned char *x = s.x;
  const long m = s.m;
  long j = 0, memory = -1;
  while (j <= n - m) {
    long i = (s.ell > memory ? s.ell : memory) + 1;
    while (i < m && x[i] == y[i + j]) ++i;
    if (i < m) {
      j += i - s.ell;
      memory = -1;
      continue;
    }
    i = s.ell;
    while (i > memory && x[i] == y[i + j]) --i;
    if (i <= memory) return j;
    j += s.per;
    memory = s.periodic ? m - s.per - 1 : -1;
  }
  return -1;
}

// The first start from j up to last whose bytes at offsets f and s are
// the separator's there, or -1; loads stay inside the text.
SSE2_FN long PairNext(const unsigned char *x, long f, long s, const unsigned char *y, long j, long last) {
  const __m128i a = _mm_set1_epi8(static_cast<char>(x[f])), b = _mm_set1_epi8(static_cast<char>(x[s]));
  for (; j + 15 <= last; j += 16) {
    const __m128i ya = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + j + f));
    const __m128i yb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + j + s));
    const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(ya, a), _mm_cmpeq_epi8(yb, b)));
    if (mask != 0) return j + __builtin_ctz(static_cast<unsigned>(mask));
  }
  for (; j <= last; ++j)
    if (y[j + f] == x[f] && y[j + s] == x[s]) return j;
  return -1;
}

// A burst: 32 candidates within 2048 starts, more than one in 64, at
// which false positives cost more than the scan.
enum { kWindow = 32, kBurstSpan = 2048, kRearmFrom = 1024, kFirstStretch = 4096, kLastStretch = 256 << 10 };

// A new pair after a burst, from what the text has shown: first the
// offset where most of the burst's candidates failed, then the offset
// whose byte is rarest among the len bytes at y, far from it on ties.
void PairFromText(const unsigned char *x, long m, const long *failed_at, const unsigned char *y, long len, long *f,
                  long *s) {
  long a = failed_at[0], most = 0;
  for (int i = 0; i < kWindow; ++i) {
    long n = 0;
    for (int k = 0; k < kWindow; ++k) n += failed_at[k] == failed_at[i];
    if (n > most) most = n, a = failed_at[i];
  }
  long seen[256] = {};
  for (long i = 0; i < len; ++i) ++seen[y[i]];
  long b = a == 0 ? 1 : 0;
  auto far = [&](long i) { return i > a ? i - a : a - i; };
  for (long i = 0; i < m; ++i)
    if (i != a && (seen[x[i]] < seen[x[b]] || (seen[x[i]] == seen[x[b]] && far(i) > far(b)))) b = i;
  *f = a;
  *s = b;
}

long PairFind(const TwoWaySep &s, long f, long g, const unsigned char *y, long n) {
  const unsigned char *x = s.x;
  const long m = s.m, last = n - m;
  long j = 0, window_start = 0, candidates = 0, stretch = kFirstStretch;
  long failed_at[kWindow];  // where each candidate of the window failed
  bool rearmed = false;  // the pair was chosen from the text and has not yet had a clean window
  while (j <= last) {
    const long c = PairNext(x, f, g, y, j, last);
    if (c < 0) return -1;
    long i = s.ell + 1;
    while (i < m && x[i] == y[c + i]) ++i;
    if (i < m) {
      j = c + i - s.ell;
    } else {
      i = s.ell;
      while (i >= 0 && x[i] == y[c + i]) --i;
      if (i < 0) return c;
      j = c + s.per;
    }
    failed_at[candidates] = i;
    if (++candidates < kWindow) continue;
    const bool burst = c - window_start < kBurstSpan;
    window_start = c;
    candidates = 0;
    if (!burst) {
      rearmed = false;
      if (stretch > kFirstStretch) stretch /= 2;
      continue;
    }
    if (rearmed && j <= last) {  // the new pair floods too: Two-Way alone for a stretch
      const long len = stretch + m - 1 < n - j ? stretch + m - 1 : n - j;
      const long found = TwoWayFind(s, y + j, len);
      if (found >= 0) return j + found;
      j += len - m + 1;
      window_start = j;
      if (stretch < kLastStretch) stretch *= 2;
    }
    const long hi = j + m < n ? j + m : n, lo = hi > kRearmFrom ? hi - kRearmFrom : 0;
    PairFromText(x, m, failed_at, y + lo, hi - lo, &f, &g);
    rearmed = true;
  }
  return -1;
}

const unsigned char *Bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

long N(const std::string &s) { return static_cast<long>(s.size()); }

long TwoWayFirst(const std::string &text, const std::string &sep) {
  return TwoWayFind(Factorise(Bytes(sep), N(sep)), Bytes(text), N(text));
}

int64_t TwoWayCount(const std::string &text, const std::string &sep) {
  const TwoWaySep s = Factorise(Bytes(sep), N(sep));
  int64_t count = 0;
  for (long at = 0, found; (found = TwoWayFind(s, Bytes(text) + at, N(text) - at)) >= 0; ++count) at += found + s.m;
  return count;
}

long PairFirst(const std::string &text, const std::string &sep) {
  const RankPair p = RankTablePair(sep);
  return PairFind(Factorise(Bytes(sep), N(sep)), static_cast<long>(p.first), static_cast<long>(p.second), Bytes(text),
                  N(text));
}

int64_t PairCount(const std::string &text, const std::string &sep) {
  const TwoWaySep s = Factorise(Bytes(sep), N(sep));
  const RankPair p = RankTablePair(sep);
  int64_t count = 0;
  for (long at = 0, found;
       (found = PairFind(s, static_cast<long>(p.first), static_cast<long>(p.second), Bytes(text) + at, N(text) - at)) >= 0;
       ++count)
    at += found + s.m;
  return count;
}

long FindFirst(const std::string &text, const std::string &sep) {
  const size_t at = text.find(sep);
  return at == std::string::npos ? -1 : static_cast<long>(at);
}

int64_t FindCount(const std::string &text, const std::string &sep) {
  int64_t count = 0;
  for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at + sep.size())) ++count;
  return count;
}

}  // namespace

std::vector<Reference> References() {
  std::vector<Reference> refs = {{"Two-Way", TwoWayFirst, TwoWayCount},
                                 {"packed pair, re-armed", PairFirst, PairCount},
                                 {"string::find", FindFirst, FindCount}};
  for (const Reference &r : PlatformReferences()) refs.push_back(r);
  return refs;
}

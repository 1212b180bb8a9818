// Ours and the read pass.
#include "searchers.h"

#include <emmintrin.h>

#include "sepfinder.h"

namespace {

long Ours(const std::string &text, const std::string &sep, SepPath path) {
  SepFinder finder;  // prepared per call, as the library does
  PrepareSepOn(&finder, reinterpret_cast<const unsigned char *>(sep.data()), static_cast<int32_t>(sep.size()), path);
  const unsigned char *t = reinterpret_cast<const unsigned char *>(text.data());
  const unsigned char *m = FindSep(finder, t, static_cast<int32_t>(text.size()));
  return m == nullptr ? -1 : m - t;
}

}  // namespace

long OursBest(void *, const std::string &text, const std::string &sep) {
  return Ours(text, sep, SepPathAvailable(SepPath::Sse2) ? SepPath::Sse2 : SepPath::Portable);
}

long OursPortable(void *, const std::string &text, const std::string &sep) {
  return Ours(text, sep, SepPath::Portable);
}

#if defined(__GNUC__)
__attribute__((target("sse2")))
#endif
long ReadPass(void *, const std::string &text, const std::string &) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  const __m128i needle = _mm_set1_epi8(static_cast<char>(0xFE));
  __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    a = _mm_or_si128(a, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), needle));
    b = _mm_or_si128(b, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16)), needle));
    c = _mm_or_si128(c, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 32)), needle));
    d = _mm_or_si128(d, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 48)), needle));
  }
  for (; i + 16 <= n; i += 16)
    a = _mm_or_si128(a, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), needle));
  long tail = 0;
  for (; i < n; ++i) tail += p[i] == 0xFE;
  return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) + tail;
}

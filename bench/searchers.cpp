// Ours and the read pass.
#include "searchers.h"

#include <emmintrin.h>

#include <cstring>
#include <string_view>

#include "sepfinder.h"

namespace {

// Set-up and search run together on each call, so a timing of this function includes the cost of
// preparing the separator. Both lengths are narrowed to int32_t, so text and separator must stay
// below 2 GiB. The match pointer becomes an offset by subtracting the start of the text.
long Ours(const std::string &text, const std::string &sep, SepPath path) {
  SepFinder finder;  // prepared per call, as the library does
  PrepareSepOn(&finder, reinterpret_cast<const unsigned char *>(sep.data()), static_cast<int32_t>(sep.size()), path);
  const unsigned char *t = reinterpret_cast<const unsigned char *>(text.data());
  const unsigned char *m = FindSep(finder, t, static_cast<int32_t>(text.size()));
  return m == nullptr ? -1 : m - t;
}

}  // namespace

long PeerMemchr(void *, const std::string &text, const std::string &sep) {
  // Only the first separator byte is looked for, so the answer is right only for one-byte
  // separators; the peer lists mark this search one_byte_only for that reason.
  const void *m = std::memchr(text.data(), sep[0], text.size());
  return m ? static_cast<const char *>(m) - text.data() : -1;
}

long PeerStringView(void *, const std::string &text, const std::string &sep) {
  size_t at = std::string_view(text).find(sep);
  return at == std::string_view::npos ? -1 : static_cast<long>(at);
}

void *NoPreparation(const std::string &) { return nullptr; }

void NothingToRelease(void *) {}

std::vector<OurPath> OurPaths() {
  int count;
  const SepPathInfo *paths = SepPaths(&count);
  std::vector<OurPath> out;
  for (int i = 0; i < count; ++i)
    if (paths[i].available()) out.push_back({paths[i].name, paths[i].path, paths[i].path == FastestSepPath()});
  return out;
}

long OursFirst(SepPath path, const std::string &text, const std::string &sep) { return Ours(text, sep, path); }

int64_t OursCount(SepPath path, const std::string &text, const std::string &sep) {
  SepFinder finder;
  PrepareSepOn(&finder, reinterpret_cast<const unsigned char *>(sep.data()), static_cast<int32_t>(sep.size()), path);
  return CountSeps(finder, reinterpret_cast<const unsigned char *>(text.data()), static_cast<int32_t>(text.size()));
}

long OursBest(void *, const std::string &text, const std::string &sep) {
  return Ours(text, sep, FastestSepPath());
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
  // Byte by byte to a 16-byte boundary, then aligned blocks, as fast as loads go.
  long tail = 0;
  size_t i = 0;
  // The aligned loads below fault on an address that is not a multiple of 16. For 100 bytes
  // starting 5 past a boundary, this loop takes 11, the 64-byte loop one round, the 16-byte loop
  // one block, and the last loop the remaining 9.
  for (; i < n && (reinterpret_cast<uintptr_t>(p + i) & 15) != 0; ++i) tail += p[i] == 0xFE;
  // Four separate accumulators keep the ORs of one round independent, so no load's result waits on
  // a single chain.
  for (; i + 64 <= n; i += 64) {
    a = _mm_or_si128(a, _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(p + i)), needle));
    b = _mm_or_si128(b, _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(p + i + 16)), needle));
    c = _mm_or_si128(c, _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(p + i + 32)), needle));
    d = _mm_or_si128(d, _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(p + i + 48)), needle));
  }
  for (; i + 16 <= n; i += 16)
    a = _mm_or_si128(a, _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(p + i)), needle));
  for (; i < n; ++i) tail += p[i] == 0xFE;
  // The sum is neither an offset nor a match count: the mask has a bit for each of the 16 byte
  // columns that ever matched, and tail adds the matches outside the blocks. It exists so that the
  // result depends on all bytes read.
  return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) + tail;
}

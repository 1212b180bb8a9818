// The SSE2 filter's pair of separator bytes: first by how common each byte
// is in the texts people split, then, when a text floods that pair, by how
// common each is in the text just seen.
#include "sepfinder_paths.h"

namespace {

// How common each byte is in the texts people split, ranked from our
// corpus of them by split/byte_rank.py.
constexpr unsigned char ByteRank[256] = {
#include "byte_rank.inc"
};

// The offsets of the two bytes of least weight, least first, the later
// one on ties; the second far from the first on ties, so that the
// filter's two loads rarely both pass. weight(i) is offset i's.
template <class Weight>
void LeastPair(int32_t m, Weight weight, int32_t *first, int32_t *second) {
  int32_t a = m - 1;
  for (int32_t i = m - 2; i >= 0; --i)
    if (weight(i) < weight(a)) a = i;
  int32_t b = -1;
  for (int32_t i = 0; i < m; ++i) {
    if (i == a) continue;
    if (b < 0 || weight(i) < weight(b) || (weight(i) == weight(b) && (i - a) * (i - a) > (b - a) * (b - a))) b = i;
  }
  *first = a;
  *second = b < 0 ? a : b;  // a 1-byte separator filters on its one byte
}

}  // namespace

void ChooseFilterPair(SepFinder *finder) {
  const unsigned char *sep = finder->bytes;
  LeastPair(finder->len, [sep](int32_t i) { return ByteRank[sep[i]]; }, &finder->rare_first, &finder->rare_second);
}

void ChoosePairFromText(const SepFinder &finder, const unsigned char *seen, int32_t count, int32_t *first,
                        int32_t *second) {
  uint16_t counts[256];
  for (int i = 0; i < 256; ++i) counts[i] = 0;
  for (int32_t i = 0; i < count; ++i) ++counts[seen[i]];
  const unsigned char *sep = finder.bytes;
  // The rank only breaks ties of the count.
  LeastPair(finder.len, [&](int32_t i) { return counts[sep[i]] * 256 + ByteRank[sep[i]]; }, first, second);
}

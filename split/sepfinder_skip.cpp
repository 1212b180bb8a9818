// The skip on a hash of each window's last two bytes, as Horspool's skip on
// pairs: the portable path's first filter from LongSep bytes on, until a
// burst of false candidates hands over to its pair filter.
#include "sepfinder_paths.h"

namespace {

unsigned PairHash(unsigned char a, unsigned char b) { return (static_cast<unsigned>(a) << 3 ^ b) & 0xFF; }

// Smaller shifts are always safe, so very long separators just skip less.
unsigned char Shift(int32_t shift) { return static_cast<unsigned char>(shift > 255 ? 255 : shift); }

}  // namespace

void MakeSkipTable(const unsigned char *sep, int32_t len, SkipTable *table) {
  SEP_CHECK(len >= 2);
  // A window whose last pair is the separator's pair ending at j may match
  // after a shift of len - 1 - j; a later j gives a smaller shift and wins.
  table->stride = Shift(len - 1);
  for (int i = 0; i < SepHashSize; ++i) table->shift[i] = table->stride;
  for (int32_t j = 1; j < len - 1; ++j) table->shift[PairHash(sep[j - 1], sep[j])] = Shift(len - 1 - j);
  const unsigned last_pair = PairHash(sep[len - 2], sep[len - 1]);
  table->final_shift = table->shift[last_pair];
  table->shift[last_pair] = 0;
}

int32_t SkipToCandidate(const SkipTable &table, int32_t m, const unsigned char *text, int32_t last, int32_t from) {
  const int32_t stride = table.stride;
  SEP_CHECK(m >= 2 && from >= 0);
  for (int32_t p = from; p <= last;) {
    // The common case, a last pair that occurs nowhere in the separator,
    // has a fixed stride, so the processor runs ahead of the table loads.
    unsigned shift;
    while ((shift = table.shift[PairHash(text[p + m - 2], text[p + m - 1])]) == static_cast<unsigned>(stride)) {
      p += stride;
      if (p > last) return p;
    }
    if (shift == 0) return p;
    p += static_cast<int32_t>(shift);
  }
  return from > last ? from : last + 1;
}


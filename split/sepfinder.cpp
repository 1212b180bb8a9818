// SepFinder: preparing a separator, choosing the path, and the portable
// search.
#include "sepfinder.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sepfinder_paths.h"
#include "sepfinder_twoway.h"

namespace {

// Short separators: a register's worth of candidate starts at a time, one
// byte lane each.
typedef uintptr_t Lanes;
constexpr Lanes LaneOnes = ~Lanes(0) / 0xFF;  // 0x0101...
constexpr Lanes LaneLow7 = LaneOnes * 0x7F;

Lanes LoadLanes(const unsigned char *p) {
  Lanes w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// 0x80 in each byte of v that is zero, and nothing else.
Lanes ZeroBytes(Lanes v) { return ~(((v & LaneLow7) + LaneLow7) | v | LaneLow7); }

bool MiddleMatches(const unsigned char *at, const unsigned char *sep, int32_t len) {
  return len < 3 || at[1] == sep[1];  // short separators only
}

// Tries each start whose first and last bytes both match.
const unsigned char *FindShort(const unsigned char *text, int32_t len, const unsigned char *sep, int32_t sep_len) {
  SEP_CHECK(sep_len >= 2 && sep_len <= 3 && len >= sep_len);
  const size_t starts = static_cast<size_t>(len - sep_len) + 1;
  const size_t last_offset = static_cast<size_t>(sep_len - 1);
  const unsigned char first = sep[0], last = sep[sep_len - 1];
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // A zero byte in the combined difference marks a start whose first
    // and last bytes match; the lowest is the leftmost.
    const Lanes first_lanes = LaneOnes * first, last_lanes = LaneOnes * last;
    for (; i + sizeof(Lanes) <= starts; i += sizeof(Lanes)) {
      Lanes hits = ZeroBytes((LoadLanes(text + i) ^ first_lanes) | (LoadLanes(text + i + last_offset) ^ last_lanes));
      for (; hits != 0; hits &= hits - 1) {
        const unsigned char *at = text + i + static_cast<size_t>(std::countr_zero(hits)) / 8;
        if (MiddleMatches(at, sep, sep_len)) return at;
      }
    }
  }
  for (; i < starts; ++i) {
    const unsigned char *at = text + i;
    if (at[0] == first && at[last_offset] == last && MiddleMatches(at, sep, sep_len)) return at;
  }
  return nullptr;
}

// Longer separators skip ahead on the window's last two bytes.
unsigned PairHash(unsigned char a, unsigned char b) { return (static_cast<unsigned>(a) << 3 ^ b) & 0xFF; }

// Smaller shifts are always safe, so very long separators just skip less.
unsigned char Shift(int32_t shift) { return static_cast<unsigned char>(shift > 255 ? 255 : shift); }

// The skip as Two-Way's filter, the portable path's only one.
class SkipFilter {
 public:
  SkipFilter(const SepFinder &finder, const unsigned char *text) : finder_(finder), text_(text) {}

  int32_t Next(int32_t from, int32_t limit) const {
    const int32_t at = SkipToCandidate(finder_, text_, limit, from);
    return at >= 0 ? at : limit + 1;
  }
  // A start between a candidate and this far on would need the candidate's
  // last pair earlier in the separator than it occurs.
  int32_t Floor() const { return finder_.final_shift; }
  static uint64_t Clock() { return 0; }
  static bool Refilter() { return false; }
  static void Rearm() {}

 private:
  const SepFinder &finder_;
  const unsigned char *text_;
};

const unsigned char *FindLong(const SepFinder &finder, const unsigned char *text, int32_t len) {
  SEP_CHECK(finder.len >= LongSep && len >= finder.len);
  SkipFilter skip(finder, text);
  return TwoWaySearch(finder, text, len, skip);
}

// How common each byte is in the texts people split, ranked from our
// corpus of them by split/byte_rank.py. The SSE2 path filters on the
// separator's two least common bytes, so that few starts pass the filter.
constexpr unsigned char ByteRank[256] = {
#include "byte_rank.inc"
};

// The two rarest bytes' offsets, rarest first, far apart on ties, so the
// filter's two loads rarely both pass.
void ChooseFilterBytes(SepFinder *finder) {
  const unsigned char *sep = finder->bytes;
  const int32_t m = finder->len;
  int32_t a = m - 1;
  for (int32_t i = m - 2; i >= 0; --i)
    if (ByteRank[sep[i]] < ByteRank[sep[a]]) a = i;
  int32_t b = -1;
  for (int32_t i = 0; i < m; ++i) {
    if (i == a) continue;
    if (b < 0 || ByteRank[sep[i]] < ByteRank[sep[b]] ||
        (ByteRank[sep[i]] == ByteRank[sep[b]] && (i - a) * (i - a) > (b - a) * (b - a)))
      b = i;
  }
  if (b < 0) b = a;  // a 1-byte separator filters on its one byte
  finder->rare_first = a;
  finder->rare_second = b;
}

void PrepareSkips(SepFinder *finder) {
  const unsigned char *sep = finder->bytes;
  const int32_t len = finder->len;
  // A window whose last pair is the separator's pair ending at j may match
  // after a shift of len - 1 - j; a later j gives a smaller shift and wins.
  finder->stride = Shift(len - 1);
  std::memset(finder->shift, finder->stride, sizeof finder->shift);
  for (int32_t j = 1; j < len - 1; ++j) finder->shift[PairHash(sep[j - 1], sep[j])] = Shift(len - 1 - j);
  const unsigned last_pair = PairHash(sep[len - 2], sep[len - 1]);
  finder->final_shift = finder->shift[last_pair];
  finder->shift[last_pair] = 0;
}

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

// Two-Way's critical factorisation: of the two greatest suffixes, the
// later one starts the right part. If the left part repeats at the right
// part's period, so does the whole separator; otherwise any shift past
// the longer part is safe.
void Factorise(SepFinder *finder) {
  const unsigned char *x = finder->bytes;
  const int32_t m = finder->len;
  int32_t p, q;
  const int32_t less = GreatestSuffix(x, m, false, &p), greater = GreatestSuffix(x, m, true, &q);
  finder->critical = (less > greater ? less : greater) + 1;
  finder->period = less > greater ? p : q;
  const int32_t c = finder->critical;
  SEP_CHECK(c >= 0 && c < m && finder->period + c <= m);
  finder->periodic = true;
  for (int32_t i = 0; i < c; ++i) finder->periodic = finder->periodic && x[i] == x[i + finder->period];
  if (!finder->periodic) finder->period = (c > m - c ? c : m - c) + 1;
}

}  // namespace

#if defined(BRANTLECOVE_CHECKED)
void SepCheckFailed(const char *what, const char *file, int line) {
  std::fprintf(stderr, "%s:%d: search invariant broken: %s\n", file, line, what);
  std::abort();
}
#endif

int32_t SkipToCandidate(const SepFinder &finder, const unsigned char *text, int32_t last, int32_t from) {
  const int32_t m = finder.len, stride = finder.stride;
  SEP_CHECK(m >= LongSep && from >= 0);
  for (int32_t p = from; p <= last;) {
    // The common case, a last pair that occurs nowhere in the separator,
    // has a fixed stride, so the processor runs ahead of the table loads.
    unsigned shift;
    while ((shift = finder.shift[PairHash(text[p + m - 2], text[p + m - 1])]) == static_cast<unsigned>(stride)) {
      p += stride;
      if (p > last) return -1;
    }
    if (shift == 0) return p;
    p += static_cast<int32_t>(shift);
  }
  return -1;
}

const unsigned char *FindSepPortable(const SepFinder &finder, const unsigned char *text, int32_t len) {
  const int32_t m = finder.len;
  SEP_CHECK(len >= 0);
  if (m > len) return nullptr;
  if (m == 1) return static_cast<const unsigned char *>(std::memchr(text, finder.bytes[0], static_cast<size_t>(len)));
  if (m < LongSep) return FindShort(text, len, finder.bytes, m);
  return FindLong(finder, text, len);
}

namespace {

bool Everywhere() { return true; }

constexpr SepPathInfo kSepPaths[] = {
    {SepPath::Portable, "Portable", Everywhere, FindSepPortable},
    {SepPath::Sse2, "Sse2", CpuHasSse2, FindSepSse2},
};
constexpr int kSepPathCount = static_cast<int>(sizeof kSepPaths / sizeof kSepPaths[0]);

constexpr bool RowsAtTheirIndex() {
  for (int i = 0; i < kSepPathCount; ++i)
    if (static_cast<int>(kSepPaths[i].path) != i) return false;
  return true;
}
static_assert(RowsAtTheirIndex(), "each row of kSepPaths stands at its SepPath's index");

}  // namespace

const SepPathInfo *SepPaths(int *count) {
  *count = kSepPathCount;
  return kSepPaths;
}

const SepPathInfo &SepPathOf(SepPath path) {
  SEP_CHECK(static_cast<int>(path) < kSepPathCount);
  return kSepPaths[static_cast<int>(path)];
}

bool SepPathAvailable(SepPath path) { return SepPathOf(path).available(); }

SepPath FastestSepPath() {
  for (int i = kSepPathCount - 1; i > 0; --i)
    if (kSepPaths[i].available()) return kSepPaths[i].path;
  return kSepPaths[0].path;
}

void PrepareSepOn(SepFinder *finder, const unsigned char *sep, int32_t len, SepPath path) {
  finder->bytes = sep;
  finder->len = len;
  finder->path = path;
  ChooseFilterBytes(finder);
  if (len >= 2) Factorise(finder);
  if (len >= LongSep) PrepareSkips(finder);
}

void PrepareSep(SepFinder *finder, const unsigned char *sep, int32_t len) {
  PrepareSepOn(finder, sep, len, FastestSepPath());
}

const unsigned char *FindSep(const SepFinder &finder, const unsigned char *text, int32_t len) {
  if (finder.len > len) return nullptr;
  return SepPathOf(finder.path).find(finder, text, len);
}

int64_t CountSeps(const SepFinder &finder, const unsigned char *text, int32_t len) {
  const unsigned char *end = text + len;
  int64_t seps = 0;
  for (const unsigned char *m; (m = FindSep(finder, text, static_cast<int32_t>(end - text))); ++seps)
    text = m + finder.len;
  return seps;
}

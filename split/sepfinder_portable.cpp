// SepFinder's portable path: a register's worth of starts at a time for one to
// three bytes, the skip verified by Two-Way from LongSep on. It calls
// nothing of the C runtime's, whose speed is the host's.
#include <bit>
#include <cstring>

#include "sepfinder_paths.h"
#include "sepfinder_walk.h"

namespace {

static_assert(LongSep >= 2 && LongSep <= 4, "the word-wise search takes one to three bytes");

// A register's worth of candidate starts at a time, one byte lane each.
typedef uintptr_t Lanes;
constexpr Lanes LaneOnes = ~Lanes(0) / 0xFF;  // 0x0101...
constexpr Lanes LaneLow7 = LaneOnes * 0x7F;

Lanes LoadLanes(const unsigned char *p) {
  Lanes w;
  std::memcpy(&w, p, sizeof w);  // one load: compilers inline a fixed-size copy
  return w;
}

// 0x80 in each byte of v that is zero, and nothing else.
Lanes ZeroBytes(Lanes v) { return ~(((v & LaneLow7) + LaneLow7) | v | LaneLow7); }

bool MiddleMatches(const unsigned char *at, const unsigned char *sep, int32_t len) {
  return len < 3 || at[1] == sep[1];  // short separators only
}

// Tries each start whose first and last bytes both match.
const unsigned char *FindShort(const unsigned char *text, int32_t len, const unsigned char *sep, int32_t sep_len) {
  SEP_CHECK(sep_len >= 1 && sep_len <= 3 && len >= sep_len);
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

int64_t WalkShort(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                  const unsigned char **last) {
  const unsigned char *const end = text + len;
  int64_t found = 0;
  for (const unsigned char *at = text; found < most && end - at >= finder.len; ++found) {
    const unsigned char *match = FindShort(at, static_cast<int32_t>(end - at), finder.bytes, finder.len);
    if (match == nullptr) break;
    *last = match;
    at = match + finder.len;
  }
  return found;
}

}  // namespace

int64_t WalkPortable(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                     const unsigned char **last) {
  SEP_CHECK(len >= finder.len);
  if (finder.len < LongSep) return WalkShort(finder, text, len, most, last);
  SkipFilter skip(finder, text, len - finder.len);
  return Walk(finder, text, len, most, last, skip);
}

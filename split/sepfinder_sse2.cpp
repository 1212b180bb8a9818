// SepFinder's SSE2 path, for 32- and 64-bit x86. Every load lies wholly
// inside the text: a host's block may end at the edge of a page, so the
// last partial block is read as the sixteen bytes that end the text,
// overlapping what was already searched.
//
// On 32-bit x86 this file is compiled for SSE2 and runs only once
// CpuHasSse2() (sepfinder_cpuid.cpp, compiled without it) has said so. It
// includes no header with inline functions of its own for that reason: an
// SSE2 copy of one could be the copy the linker keeps.
#include <emmintrin.h>

#include "sepfinder_paths.h"

namespace {

bool Matches(const unsigned char *at, const unsigned char *sep, int32_t len) {
  for (int32_t i = 0; i < len; ++i)
    if (at[i] != sep[i]) return false;
  return true;
}

unsigned LowestBit(unsigned mask) {  // mask != 0
#if defined(_MSC_VER)
  unsigned long at;
  _BitScanForward(&at, mask);
  return at;
#else
  return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// The text being searched, which every load must lie wholly inside.
struct Text {
  const unsigned char *begin, *end;
};

inline __m128i Load(const unsigned char *p, Text t) {
  SEP_CHECK(p >= t.begin && t.end - p >= 16);
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline __m128i LoadAligned(const unsigned char *p, Text t) {
  SEP_CHECK(p >= t.begin && t.end - p >= 16 && (reinterpret_cast<uintptr_t>(p) & 15) == 0);
  return _mm_load_si128(reinterpret_cast<const __m128i *>(p));
}

inline unsigned Equal(__m128i block, __m128i needle) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, needle)));
}

const unsigned char *FindByte(const unsigned char *text, int32_t len, unsigned char byte) {
  if (len < 16) {
    for (int32_t i = 0; i < len; ++i)
      if (text[i] == byte) return text + i;
    return nullptr;
  }
  const __m128i needle = _mm_set1_epi8(static_cast<char>(byte));
  const unsigned char *const end = text + len;
  const Text t{text, end};
  if (unsigned mask = Equal(Load(text, t), needle)) return text + LowestBit(mask);
  // From the first 16-byte boundary after the start, aligned, four blocks a step.
  const unsigned char *p = text + (16 - (reinterpret_cast<uintptr_t>(text) & 15));
  for (; end - p >= 64; p += 64) {
    __m128i a = _mm_cmpeq_epi8(LoadAligned(p, t), needle), b = _mm_cmpeq_epi8(LoadAligned(p + 16, t), needle);
    __m128i c = _mm_cmpeq_epi8(LoadAligned(p + 32, t), needle), d = _mm_cmpeq_epi8(LoadAligned(p + 48, t), needle);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
    if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(a))) return p + LowestBit(mask);
    if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(b))) return p + 16 + LowestBit(mask);
    if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(c))) return p + 32 + LowestBit(mask);
    return p + 48 + LowestBit(static_cast<unsigned>(_mm_movemask_epi8(d)));
  }
  for (; end - p >= 16; p += 16)
    if (unsigned mask = Equal(LoadAligned(p, t), needle)) return p + LowestBit(mask);
  if (p == end) return nullptr;
  // The bytes from p on are the last end - p of the final sixteen.
  SEP_CHECK(end - p > 0 && end - p < 16);
  unsigned mask = Equal(Load(end - 16, t), needle) >> (16 - (end - p));
  return mask != 0 ? p + LowestBit(mask) : nullptr;
}

// The tuning numbers, each with its reason in bench/tuning.md, where
// bench/tune.sh writes what moving each either way costs (it builds with
// -DSEP_TUNE_...=n).
#ifndef SEP_TUNE_CANDIDATE_EVERY
#define SEP_TUNE_CANDIDATE_EVERY 32
#endif
#ifndef SEP_TUNE_BUSY_EVERY
#define SEP_TUNE_BUSY_EVERY 512
#endif

// Candidates the filter may pass before the search gives the rest of the
// text to the skip search: a few to begin with, then one per 32 starts.
int32_t CandidateBudget(int32_t start) { return 16 + start / SEP_TUNE_CANDIDATE_EVERY; }

// Steps of 64 starts in which the rarest byte may occur before the search
// tests both filter bytes in every step: about one in eight.
int32_t BusyBudget(int32_t start) { return 8 + start / SEP_TUNE_BUSY_EVERY; }

// Starts at..at+15 whose two filter bytes match, 0xFF in each such byte,
// when at + first is 16-byte aligned.
inline __m128i AlignedCandidateBytes(const unsigned char *at, int32_t first, int32_t second, __m128i a, __m128i b,
                                     Text t) {
  return _mm_and_si128(_mm_cmpeq_epi8(LoadAligned(at + first, t), a), _mm_cmpeq_epi8(Load(at + second, t), b));
}

// The same as a bit mask, at any alignment.
inline unsigned Candidates(const unsigned char *at, int32_t first, int32_t second, __m128i a, __m128i b, Text t) {
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_and_si128(_mm_cmpeq_epi8(Load(at + first, t), a), _mm_cmpeq_epi8(Load(at + second, t), b))));
}

// A text that floods the filter agrees with the separator on both filter
// bytes at most starts. Before the skip search takes the rest, one more
// pass filters on the rarest byte and an end of the separator that the
// pair left out; false when both ends are in the pair already.
bool OtherEnd(int32_t m, int32_t first, int32_t second, int32_t *end) {
  *end = first != m - 1 && second != m - 1 ? m - 1 : 0;
  return *end != first && *end != second;
}

const unsigned char *FindFiltered(const SepFinder &finder, const unsigned char *text, int32_t len, int32_t first,
                                  int32_t second, bool may_refilter) {
  const unsigned char *const sep = finder.bytes;
  const int32_t m = finder.len, last = len - m;  // the last start
  const __m128i a = _mm_set1_epi8(static_cast<char>(sep[first])), b = _mm_set1_epi8(static_cast<char>(sep[second]));
  const Text t{text, text + len};
  SEP_CHECK(m >= 2 && m <= len && first >= 0 && first < m && second >= 0 && second < m);
  int32_t checked = 0;
  int32_t s = 0;
  // Tries the candidates among starts s..s+15 in order; false, with
  // *found set, when the search is over.
  auto verify = [&](unsigned mask, const unsigned char **found) {
    for (; mask != 0; mask &= mask - 1) {
      const int32_t at = s + static_cast<int32_t>(LowestBit(mask));
      if (Matches(text + at, sep, m)) {
        *found = text + at;
        return false;
      }
      if (++checked > CandidateBudget(s)) {
        // Handed over from the next start, which may be past the last.
        SEP_CHECK(at >= 0 && at <= last);
        const unsigned char *rest = text + at + 1;
        const int32_t rest_len = len - at - 1;
        int32_t end = 0;
        if (may_refilter && rest_len >= m && OtherEnd(m, first, second, &end))
          *found = FindFiltered(finder, rest, rest_len, first, end, false);
        else
          *found = FindSepPortable(finder, rest, rest_len);
        return false;
      }
    }
    return true;
  };
  // One start, without SIMD.
  auto matches_at = [&](int32_t at) {
    return text[at + first] == sep[first] && text[at + second] == sep[second] && Matches(text + at, sep, m);
  };
  const unsigned char *found = nullptr;
  // One by one up to the start whose rarest byte is 16-byte aligned.
  const int32_t head = static_cast<int32_t>((16 - (reinterpret_cast<uintptr_t>(text + first) & 15)) & 15);
  for (; s < head && s <= last; ++s)
    if (matches_at(s)) return text + s;
  // Four blocks a step. The rarest byte's loads are aligned and come first;
  // the other byte is looked at only in steps where the rarest occurs, until
  // it occurs in most steps: then both bytes are tested before the branch.
  int32_t busy = 0;
  for (; s <= last - 63 && busy <= BusyBudget(s); ) {
    const unsigned char *p = text + s;
    __m128i r0 = _mm_cmpeq_epi8(LoadAligned(p + first, t), a), r1 = _mm_cmpeq_epi8(LoadAligned(p + first + 16, t), a);
    __m128i r2 = _mm_cmpeq_epi8(LoadAligned(p + first + 32, t), a),
            r3 = _mm_cmpeq_epi8(LoadAligned(p + first + 48, t), a);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(r0, r1), _mm_or_si128(r2, r3))) == 0) {
      s += 64;
      continue;
    }
    ++busy;
    const __m128i blocks[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i, s += 16) {
      __m128i both = _mm_and_si128(blocks[i], _mm_cmpeq_epi8(Load(p + 16 * i + second, t), b));
      if (!verify(static_cast<unsigned>(_mm_movemask_epi8(both)), &found)) return found;
    }
  }
  while (s <= last - 63) {
    const unsigned char *p = text + s;
    __m128i c0 = AlignedCandidateBytes(p, first, second, a, b, t),
            c1 = AlignedCandidateBytes(p + 16, first, second, a, b, t);
    __m128i c2 = AlignedCandidateBytes(p + 32, first, second, a, b, t),
            c3 = AlignedCandidateBytes(p + 48, first, second, a, b, t);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3))) == 0) {
      s += 64;
      continue;
    }
    const __m128i blocks[4] = {c0, c1, c2, c3};
    for (int i = 0; i < 4; ++i, s += 16)
      if (!verify(static_cast<unsigned>(_mm_movemask_epi8(blocks[i])), &found)) return found;
  }
  for (; s <= last - 15; s += 16)
    if (!verify(Candidates(text + s, first, second, a, b, t), &found)) return found;
  if (s > last) return nullptr;
  if (last >= 15) {
    // The last sixteen starts, overlapping; those before s were searched.
    const int32_t base = last - 15;
    SEP_CHECK(s - base > 0 && s - base < 16);
    for (unsigned mask = Candidates(text + base, first, second, a, b, t) >> (s - base); mask != 0; mask &= mask - 1) {
      const int32_t at = s + static_cast<int32_t>(LowestBit(mask));
      if (Matches(text + at, sep, m)) return text + at;
    }
    return nullptr;
  }
  for (; s <= last; ++s)
    if (matches_at(s)) return text + s;
  return nullptr;
}

}  // namespace

const unsigned char *FindSepSse2(const SepFinder &finder, const unsigned char *text, int32_t len) {
  if (finder.len == 1) return FindByte(text, len, finder.bytes[0]);
  return FindFiltered(finder, text, len, finder.rare_first, finder.rare_second, true);
}

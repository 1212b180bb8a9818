// The vector paths' search (SSE2, AVX2): one body, written against the
// few vector operations each path's file supplies before including it.
// Every load lies wholly inside the text: a host's block may end at the
// edge of a page, so the last partial block is read as the kWidth bytes
// that end the text, overlapping what was already searched.
//
// A path file defines, in an unnamed namespace: Vec; kWidth, the bytes
// (and so starts) one Vec compares, 16 or 32; VecLoad and VecLoadAligned
// (a Vec from p, any or kWidth-aligned); VecEqual, VecAnd, VecOr; VecMask
// (one bit per byte, the first lowest); VecSplat (a byte in every lane).
// The main loops take 64 starts a step whatever the width, so the step
// masks, the gauge and the tuning numbers are the same on both paths.
//
// Internal linkage, as all this includes of ours: each path file is built
// with its own instruction set, and a copy of an inline function built for
// one could be the copy the linker keeps for the other.
#ifndef BRANTLECOVE_SEPFINDER_VECTOR_H
#define BRANTLECOVE_SEPFINDER_VECTOR_H

#include <emmintrin.h>

#include <cstring>
#if defined(_MSC_VER)
#include <intrin.h>
#endif

#include "sepfinder_paths.h"
#include "sepfinder_walk.h"

// Steps' blocks unrolled, so that each block's vector stays in a register.
#if defined(__GNUC__)
#define SEP_UNROLL _Pragma("GCC unroll 4")
#else
#define SEP_UNROLL
#endif

// Forced inline where a call would cost a short field more than its code.
#if defined(__GNUC__)
#define SEP_INLINE __attribute__((always_inline)) inline
#else
#define SEP_INLINE inline
#endif

namespace {

enum { kStep = 64, kBlocksPerStep = kStep / kWidth };
static_assert(kWidth == 16 || kWidth == 32, "a step is 4 blocks of 16 or 2 of 32");

// The separator compares stay 16 bytes on every path: a separator is at
// most 23 bytes, and one or two 16-byte vectors cover it.
enum { kSameWidth = 16 };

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

inline Vec Load(const unsigned char *p, Text t) {
  SEP_CHECK(p >= t.begin && t.end - p >= kWidth);
  return VecLoad(p);
}

inline Vec LoadAligned(const unsigned char *p, Text t) {
  SEP_CHECK(p >= t.begin && t.end - p >= kWidth && (reinterpret_cast<uintptr_t>(p) & (kWidth - 1)) == 0);
  return VecLoadAligned(p);
}

inline unsigned Equal(Vec block, Vec needle) { return VecMask(VecEqual(block, needle)); }

// A step's blocks, block(i) for each, as one mask of 64 starts, the first
// block lowest; two 32-bit halves, which 32-bit x86 keeps in registers.
template <class Block>
inline uint64_t StepMask(Block block) {
  uint32_t low = 0, high = 0;
  SEP_UNROLL
  for (int i = 0; i < kBlocksPerStep / 2; ++i) {
    low |= VecMask(block(i)) << (kWidth * i);
    high |= VecMask(block(i + kBlocksPerStep / 2)) << (kWidth * i);
  }
  return static_cast<uint64_t>(high) << 32 | low;
}

// The OR of a step's blocks, block(i) for each, as a tree: the branch on
// it waits for two ORs, not three.
template <class Block>
inline Vec StepOr(Block block) {
  if constexpr (kBlocksPerStep == 2)
    return VecOr(block(0), block(1));
  else
    return VecOr(VecOr(block(0), block(1)), VecOr(block(2), block(3)));
}

unsigned LowestBit64(uint64_t mask) {  // mask != 0
  const uint32_t low = static_cast<uint32_t>(mask);
  return low != 0 ? LowestBit(low) : 32 + LowestBit(static_cast<uint32_t>(mask >> 32));
}

// Nonzero in each byte position where any of the step's aligned blocks at
// p holds the needle's byte.
inline Vec StepAny(const unsigned char *p, Vec needle, Text t) {
  return StepOr([=](int i) { return VecEqual(LoadAligned(p + kWidth * i, t), needle); });
}

// Memory read again past this point: a loop that finds where by loading
// its blocks again keeps no copy of its compares in the quiet steps, each
// a register move more on 16-byte vectors without three-operand forms.
#if defined(__GNUC__)
#define SEP_RELOAD() __asm__ __volatile__("" ::: "memory")
#else
#define SEP_RELOAD() ((void)0)
#endif

// The starts of the step's aligned blocks at p that hold the needle's
// byte, one bit each.
inline uint64_t StepBits(const unsigned char *p, Vec needle, Text t) {
  return StepMask([=](int i) { return VecEqual(LoadAligned(p + kWidth * i, t), needle); });
}

// Steps FindByte takes one at a time before it takes two a branch: a
// walk's next match mostly lies within them, and there a pair of steps
// costs more than it saves; past them, over a long quiet stretch, it saves
// about a tenth of a 1 KiB field (bench/tuning.md).
#ifndef SEP_TUNE_SINGLE_STEPS
#define SEP_TUNE_SINGLE_STEPS 4
#endif
enum : int32_t { SingleSteps = SEP_TUNE_SINGLE_STEPS };

// The first of the byte among the len bytes at text, or null, Single
// steps one at a time first: inline where a short field's call would pay
// a frame for it; FindByte is the call.
template <int32_t Single>
SEP_INLINE const unsigned char *ByteFrom(const unsigned char *text, int32_t len, unsigned char byte) {
  if (len < kWidth) {
    for (int32_t i = 0; i < len; ++i)
      if (text[i] == byte) return text + i;
    return nullptr;
  }
  const Vec needle = VecSplat(byte);
  const unsigned char *const end = text + len;
  const Text t{text, end};
  if (unsigned mask = Equal(Load(text, t), needle)) return text + LowestBit(mask);
  // From the first kWidth boundary after the start, aligned, a step at a time.
  const unsigned char *p = text + (kWidth - (reinterpret_cast<uintptr_t>(text) & (kWidth - 1)));
  if constexpr (Single == 0 && kBlocksPerStep == 2) {
    // Two steps a branch from the start, their compares kept to find
    // where: a short field's match then waits on no second look at them.
    // On 32-byte vectors only: keeping eight 16-byte compares costs the
    // SSE2 path's quiet loop a copy of each, more than the match saves
    // (bench/tuning.md).
    for (; end - p >= 2 * kStep; p += 2 * kStep) {
      Vec c[2 * kBlocksPerStep];
      SEP_UNROLL
      for (int i = 0; i < 2 * kBlocksPerStep; ++i) c[i] = VecEqual(LoadAligned(p + kWidth * i, t), needle);
      if (VecMask(VecOr(StepOr([&](int i) { return c[i]; }), StepOr([&](int i) { return c[kBlocksPerStep + i]; }))) == 0)
        continue;
      if (const uint64_t low = StepMask([&](int i) { return c[i]; })) return p + LowestBit64(low);
      return p + kStep + LowestBit64(StepMask([&](int i) { return c[kBlocksPerStep + i]; }));
    }
  }
  for (int32_t steps = 0; end - p >= kStep; p += kStep) {
    if (++steps > Single) {
      // Two steps a branch while the byte is absent; where a pair holds
      // it, each step's mask, the first step's alone when it has the byte:
      // a match in the second step costs no return to the single steps.
      for (; end - p >= 2 * kStep; p += 2 * kStep)
        if (VecMask(VecOr(StepAny(p, needle, t), StepAny(p + kStep, needle, t))) != 0) {
          SEP_RELOAD();
          if (const uint64_t low = StepBits(p, needle, t)) return p + LowestBit64(low);
          return p + kStep + LowestBit64(StepBits(p + kStep, needle, t));
        }
      if (end - p < kStep) break;
    }
    Vec c[kBlocksPerStep];
    SEP_UNROLL
    for (int i = 0; i < kBlocksPerStep; ++i) c[i] = VecEqual(LoadAligned(p + kWidth * i, t), needle);
    if (VecMask(StepOr([&](int i) { return c[i]; })) == 0) continue;
    SEP_UNROLL
    for (int i = 0; i < kBlocksPerStep - 1; ++i)
      if (unsigned mask = VecMask(c[i])) return p + kWidth * i + LowestBit(mask);
    return p + kWidth * (kBlocksPerStep - 1) + LowestBit(VecMask(c[kBlocksPerStep - 1]));
  }
  if (p == end) return nullptr;
  if (len >= kStep) {  // the rest as one step over the last 64 bytes, overlapping what was searched
    const unsigned char *q = end - kStep;
    const uint64_t mask = StepMask([=](int i) { return VecEqual(Load(q + kWidth * i, t), needle); }) &
                          (~uint64_t{0} << (p - q));
    return mask != 0 ? q + LowestBit64(mask) : nullptr;
  }
  for (; end - p >= kWidth; p += kWidth)
    if (unsigned mask = Equal(LoadAligned(p, t), needle)) return p + LowestBit(mask);
  if (p == end) return nullptr;
  // The bytes from p on are the last end - p of the final kWidth.
  SEP_CHECK(end - p > 0 && end - p < kWidth);
  unsigned mask = Equal(Load(end - kWidth, t), needle) >> (kWidth - (end - p));
  return mask != 0 ? p + LowestBit(mask) : nullptr;
}

template <int32_t Single = SingleSteps>
const unsigned char *FindByte(const unsigned char *text, int32_t len, unsigned char byte) {
  return ByteFrom<Single>(text, len, byte);
}

// The tuning number, with its reason in bench/tuning.md, where
// bench/tune.sh writes what moving it either way costs (it builds with
// -DSEP_TUNE_...=n).
#ifndef SEP_TUNE_BUSY_EVERY
#define SEP_TUNE_BUSY_EVERY 512
#endif

// Steps of 64 starts in which the rarest byte may occur, since a scan
// began, before it tests both filter bytes in every step: about one in eight.
int32_t BusyBudget(int32_t scanned) { return 8 + scanned / SEP_TUNE_BUSY_EVERY; }

// Starts at..at+kWidth-1 whose two filter bytes match, nonzero in each
// such byte, when at + first is kWidth-aligned.
inline Vec AlignedCandidateBytes(const unsigned char *at, int32_t first, int32_t second, Vec a, Vec b, Text t) {
  return VecAnd(VecEqual(LoadAligned(at + first, t), a), VecEqual(Load(at + second, t), b));
}

// The same as a bit mask, at any alignment.
inline unsigned Candidates(const unsigned char *at, int32_t first, int32_t second, Vec a, Vec b, Text t) {
  return VecMask(VecAnd(VecEqual(Load(at + first, t), a), VecEqual(Load(at + second, t), b)));
}

// The candidates among the 64 starts from at, as StepMask orders them:
// the rarest byte's blocks first, the other byte's only where it occurs,
// so that a step without it costs its loads and one branch.
inline uint64_t StepCandidates(const unsigned char *at, int32_t first, int32_t second, Vec a, Vec b, Text t) {
  if constexpr (kBlocksPerStep == 4) {
    // On 16-byte vectors, each block's compare written where it is used,
    // from pointers made once: an array of the four, as below, GCC 12
    // passes through the stack on x86-64 (bench/tuning.md).
    const unsigned char *const p = at + first, *const q = at + second;
    if (VecMask(StepOr([=](int i) { return VecEqual(Load(p + kWidth * i, t), a); })) == 0) return 0;
    return StepMask([=](int i) {
      return VecAnd(VecEqual(Load(p + kWidth * i, t), a), VecEqual(Load(q + kWidth * i, t), b));
    });
  }
  Vec r[kBlocksPerStep];
  SEP_UNROLL
  for (int i = 0; i < kBlocksPerStep; ++i) r[i] = VecEqual(Load(at + kWidth * i + first, t), a);
  if (VecMask(StepOr([&](int i) { return r[i]; })) == 0) return 0;
  return StepMask([&](int i) { return VecAnd(r[i], VecEqual(Load(at + kWidth * i + second, t), b)); });
}

// A scan's answer as a value, so that its callers keep no local whose
// address is taken (each such function gets a stack cookie on Windows):
// the block of kWidth starts from base holding the first candidate, its
// candidates in mask; mask 0 when there is none. Where the text has fewer
// than kWidth starts, the candidate alone, as base with mask 1.
struct ScanBlock {
  int32_t base;
  unsigned mask;
};
ScanBlock ScanBlockFrom(const unsigned char *text, Text t, int32_t last, const unsigned char *sep, int32_t first,
                        int32_t second, int32_t s);

// ScanBlockFrom for the pair filter: the first candidate, or -1, its block
// to *kept_base and *kept_mask.
int32_t ScanPair(const unsigned char *text, Text t, int32_t last, const unsigned char *sep, int32_t first, int32_t second,
                 int32_t s, int32_t *kept_base, unsigned *kept_mask) {
  const ScanBlock hit = ScanBlockFrom(text, t, last, sep, first, second, s);
  if (hit.mask == 0) return -1;
  if (last >= kWidth - 1) *kept_base = hit.base, *kept_mask = hit.mask;
  return hit.base + static_cast<int32_t>(LowestBit(hit.mask));
}

int32_t ScanWide(const unsigned char *text, Text t, int32_t last, const unsigned char *sep, const int32_t *offsets,
                 int32_t n, int32_t s, int32_t *kept_base, unsigned *kept_mask);

inline unsigned Equal16(const unsigned char *p, const unsigned char *x) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(x)))));
}

// The pair filter: kWidth starts at a time, keeping the last block's
// candidates, so that a flood costs one pair of loads per block of starts
// and a dense walk one bit scan per match. Vectors are made afresh in each
// scan rather than kept here, on a stack the host may align to only four bytes.
class PairFilter {
 public:
  PairFilter(const SepFinder &finder, const unsigned char *text, int32_t len)
      : finder_(finder), text_(text), t_{text, text + len}, last_(len - finder.len),
        pick_{finder.rare_first, finder.rare_second, 0, {}, false} {
    SEP_CHECK(finder.len >= 2 && finder.len <= len && pick_.first >= 0 && pick_.first < finder.len &&
              pick_.second >= 0 && pick_.second < finder.len && pick_.first != pick_.second);
    if (finder.len < kSameWidth)
      for (int32_t i = 0; i < kSameWidth; ++i) sep16_[i] = i < finder.len ? finder.bytes[i] : 0;
  }

  // The first candidate from `from` on, or past the last start: fast
  // enough to look past limit.
  int32_t Next(int32_t from, int32_t /*limit*/) {
    if (from <= kept_last_ && from >= base_) {
      const unsigned left = mask_ & (~0u << (from - base_));
      if (left != 0) return base_ + static_cast<int32_t>(LowestBit(left));
      from = kept_last_ + 1;
    }
    int32_t base = -1;
    const int32_t at =
        pick_.wide > 0 ? ScanWide(text_, t_, last_, finder_.bytes, pick_.offsets, pick_.wide, from, &base, &mask_)
                       : ScanPair(text_, t_, last_, finder_.bytes, pick_.first, pick_.second, from, &base, &mask_);
    if (base >= 0) base_ = base, kept_last_ = base + (kWidth - 1);
    return at >= 0 ? at : last_ + 1;
  }

  static int32_t Floor() { return 1; }

  // Whether the separator lies at start j: sixteen bytes at a time, where
  // sixteen from j lie inside the text (and inside the separator, or its
  // copy here), else one by one.
  bool Same(int32_t j, const Verifier &verify) const {
    const unsigned char *p = text_ + j, *x = finder_.bytes;
    const int32_t m = finder_.len;
    if (m >= kSameWidth) {
      for (int32_t i = 0; i + kSameWidth <= m; i += kSameWidth)
        if (Equal16(p + i, x + i) != 0xFFFF) return false;
      return Equal16(p + m - kSameWidth, x + m - kSameWidth) == 0xFFFF;
    }
    if (t_.end - p < kSameWidth) return verify.Same(j);
    const unsigned want = (1u << m) - 1;
    return (Equal16(p, sep16_) & want) == want;
  }

  // A new pair or wide filter from the text around the window at `at`
  // (RepickFromText); false when there is none.
  bool Repick(int32_t at) {
    if (!RepickFromText(finder_, text_, static_cast<int32_t>(t_.end - text_), at, &pick_)) return false;
    kept_last_ = -1;
    return true;
  }

 private:
  const SepFinder &finder_;
  const unsigned char *text_;
  Text t_;
  int32_t last_;
  FilterPick pick_;
  int32_t base_ = 0, kept_last_ = -1;  // the kept block, none while kept_last_ < base_
  unsigned mask_ = 0;
  unsigned char sep16_[kSameWidth];  // the separator's first bytes, for a separator shorter than a vector
};

// The pair filter can go wide, so its gauge re-picks on sparser misses.
template <>
struct GaugeOf<PairFilter> {
  static constexpr GaugeBounds bounds = kWideBounds;
};

// The filter's scan from start s, on its own arguments, which keep the
// loops' values in registers on 32-bit x86.
ScanBlock ScanBlockFrom(const unsigned char *const text, const Text t, const int32_t last,
                        const unsigned char *const sep, const int32_t first, const int32_t second, int32_t s) {
  const ScanBlock none{0, 0};
  if (s > last) return none;
  auto keep = [&](int32_t base, unsigned mask) {
    SEP_CHECK(base >= 0 && base + (kWidth - 1) <= last);
    return ScanBlock{base, mask};
  };
  const Vec a = VecSplat(sep[first]), b = VecSplat(sep[second]);
  if (last - s < (kWidth - 1)) {
    if (last < (kWidth - 1)) {  // fewer than kWidth starts in all: one by one
      for (; s <= last; ++s)
        if (text[s + first] == sep[first] && text[s + second] == sep[second]) return ScanBlock{s, 1};
      return none;
    }
    // The last kWidth starts, overlapping; those before s were searched.
    const int32_t base = last - (kWidth - 1);
    return keep(base, Candidates(text + base, first, second, a, b, t) & (~0u << (s - base)));
  }
  if (unsigned mask = Candidates(text + s, first, second, a, b, t)) return keep(s, mask);
  // Then from the start whose rarest byte is kWidth-aligned, a step of 64
  // at a time. The rarest byte's loads are aligned and come first; the
  // other byte is looked at only in steps where the rarest occurs, until it
  // occurs in most steps of this scan: then both are tested before the branch.
  s += kWidth - static_cast<int32_t>(reinterpret_cast<uintptr_t>(text + s + first) & (kWidth - 1));
  const int32_t begun = s;
  // One pointer steps over the rarest byte's loads, so that a quiet step
  // is its loads, compares and one branch.
  const unsigned char *q = text + s + first;
  const unsigned char *const stop = text + first + (last - (kStep - 1));
  for (int32_t busy = 0; q <= stop; q += kStep) {
    Vec r[kBlocksPerStep];
    SEP_UNROLL
    for (int i = 0; i < kBlocksPerStep; ++i) r[i] = VecEqual(LoadAligned(q + kWidth * i, t), a);
    if (VecMask(StepOr([&](int i) { return r[i]; })) == 0) continue;
    s = static_cast<int32_t>(q - first - text);
    const unsigned char *p = text + s;
    SEP_UNROLL
    for (int i = 0; i < kBlocksPerStep; ++i) {
      const Vec both = VecAnd(r[i], VecEqual(Load(p + kWidth * i + second, t), b));
      if (unsigned mask = VecMask(both)) return keep(s + kWidth * i, mask);
    }
    // Counted only here, so that the steps without the rarest byte stay short.
    if (++busy > BusyBudget(s - begun)) {
      q += kStep;
      break;
    }
  }
  s = static_cast<int32_t>(q - first - text);
  for (; s <= last - (kStep - 1); s += kStep) {
    const unsigned char *p = text + s;
    Vec c[kBlocksPerStep];
    SEP_UNROLL
    for (int i = 0; i < kBlocksPerStep; ++i) c[i] = AlignedCandidateBytes(p + kWidth * i, first, second, a, b, t);
    if (VecMask(StepOr([&](int i) { return c[i]; })) == 0) continue;
    SEP_UNROLL
    for (int i = 0; i < kBlocksPerStep; ++i)
      if (unsigned mask = VecMask(c[i])) return keep(s + kWidth * i, mask);
  }
  for (; s <= last - (kWidth - 1); s += kWidth)
    if (unsigned mask = Candidates(text + s, first, second, a, b, t)) return keep(s, mask);
  if (s > last) return none;
  const int32_t base = last - (kWidth - 1);
  SEP_CHECK(s - base > 0 && s - base < kWidth);
  return keep(base, Candidates(text + base, first, second, a, b, t) & (~0u << (s - base)));
}

// Starts at..at+kWidth-1 whose bytes at the n offsets all match, nonzero
// in each such byte.
inline Vec WideCandidateBytes(const unsigned char *at, const int32_t *offsets, const Vec *bytes, int32_t n, Text t) {
  Vec all = VecEqual(Load(at + offsets[0], t), bytes[0]);
  for (int32_t i = 1; i < n; ++i) all = VecAnd(all, VecEqual(Load(at + offsets[i], t), bytes[i]));
  return all;
}

// The same as a bit mask.
inline unsigned WideCandidates(const unsigned char *at, const int32_t *offsets, const Vec *bytes, int32_t n, Text t) {
  return VecMask(WideCandidateBytes(at, offsets, bytes, n, t));
}

// The wide filter's scan from start s, as ScanPair: n (<= WideMost)
// offsets ANDed, 64 starts a step, for texts on which every pair passes
// too often for the rarest byte's quiet steps to matter. A wide filter
// comes only after a window of misses, so a text of fewer than kWidth
// starts does not reach here; it is searched one by one all the same.
int32_t ScanWide(const unsigned char *const text, const Text t, const int32_t last, const unsigned char *const sep,
                 const int32_t *const offsets, const int32_t n, int32_t s, int32_t *kept_base, unsigned *kept_mask) {
  SEP_CHECK(n >= 2 && n <= WideMost);
  if (s > last) return -1;
  if (last < kWidth - 1) {  // fewer than kWidth starts in all: one by one
    for (; s <= last; ++s) {
      bool all = true;
      for (int32_t i = 0; i < n; ++i) all = all && text[s + offsets[i]] == sep[offsets[i]];
      if (all) return s;
    }
    return -1;
  }
  // A local array, which the compiler aligns (realigning the frame where
  // the stack is not): never one kept in an object.
  Vec bytes[WideMost];
  for (int32_t i = 0; i < n; ++i) bytes[i] = VecSplat(sep[offsets[i]]);
  // A step of 64 starts, one branch, where candidates are rarer than one in 64.
  for (; s <= last - (kStep - 1); s += kStep) {
    const unsigned char *p = text + s;
    Vec c[kBlocksPerStep];
    SEP_UNROLL
    for (int i = 0; i < kBlocksPerStep; ++i) c[i] = WideCandidateBytes(p + kWidth * i, offsets, bytes, n, t);
    if (VecMask(StepOr([&](int i) { return c[i]; })) == 0) continue;
    SEP_UNROLL
    for (int i = 0; i < kBlocksPerStep; ++i)
      if (unsigned mask = VecMask(c[i])) {
        *kept_base = s + kWidth * i, *kept_mask = mask;
        return s + kWidth * i + static_cast<int32_t>(LowestBit(mask));
      }
  }
  for (; s <= last - (kWidth - 1); s += kWidth)
    if (unsigned mask = WideCandidates(text + s, offsets, bytes, n, t)) {
      *kept_base = s, *kept_mask = mask;
      return s + static_cast<int32_t>(LowestBit(mask));
    }
  if (s > last) return -1;
  // The last kWidth starts, overlapping; those before s were searched.
  const int32_t base = last - (kWidth - 1);
  SEP_CHECK(s - base > 0 && s - base < kWidth);
  const unsigned mask = WideCandidates(text + base, offsets, bytes, n, t) & (~0u << (s - base));
  *kept_base = base, *kept_mask = mask;
  return mask != 0 ? base + static_cast<int32_t>(LowestBit(mask)) : -1;
}

int64_t WalkBytes(const unsigned char *text, int32_t len, unsigned char byte, int64_t most,
                  const unsigned char **last) {
  const unsigned char *const end = text + len;
  const Text t{text, end};
  const Vec needle = VecSplat(byte);
  int64_t found = 0;
  for (const unsigned char *at = text; found < most && at < end;) {
    // The block past the last match first, its matches taken from one mask:
    // matches close together pay no scan's set-up each.
    if (end - at >= kWidth) {
      unsigned mask = Equal(Load(at, t), needle);
      const bool any = mask != 0;
      for (; mask != 0 && found < most; mask &= mask - 1, ++found) *last = at + LowestBit(mask);
      at += kWidth;
      if (any) continue;
      if (at == end) break;
    }
    const unsigned char *match = FindByte(at, static_cast<int32_t>(end - at), byte);
    if (match == nullptr) break;
    *last = match;
    at = match + 1;
    ++found;
  }
  return found;
}

// The lean walk's budget of candidates that did not match: a few, and one
// more every LeanMissEvery starts, so that a text whose filter passes a
// stray start now and then stays on the lean walk (bench/tuning.md).
#ifndef SEP_TUNE_LEAN_MISSES
#define SEP_TUNE_LEAN_MISSES 8
#endif
#ifndef SEP_TUNE_LEAN_MISS_EVERY
#define SEP_TUNE_LEAN_MISS_EVERY 256
#endif
enum : int32_t { LeanMisses = SEP_TUNE_LEAN_MISSES, LeanMissEvery = SEP_TUNE_LEAN_MISS_EVERY };

template <class Word>
Word WordAt(const unsigned char *p) {
  Word w;
  std::memcpy(&w, p, sizeof w);  // one load: compilers inline a fixed-size copy
  return w;
}

// Whether the m (>= 2) bytes at p are the separator x's: words that
// overlap at the end, each load inside both.
#if defined(__GNUC__)
__attribute__((always_inline))  // a call per candidate costs a dense walk and a short field more than its code
#endif
inline bool SameBytes(const unsigned char *p, const unsigned char *x, int32_t m) {
  if (m >= kSameWidth) {  // vectors at the start and the end, one branch
    const __m128i head = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(x)));
    const __m128i tail = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + m - kSameWidth)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + m - kSameWidth)));
    if (m <= 2 * kSameWidth) return _mm_movemask_epi8(_mm_and_si128(head, tail)) == 0xFFFF;
    for (int32_t i = 0; i + kSameWidth < m; i += kSameWidth)
      if (Equal16(p + i, x + i) != 0xFFFF) return false;
    return _mm_movemask_epi8(tail) == 0xFFFF;
  }
  if (m >= 8) {  // two words that overlap, in one vector
    const __m128i t = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + m - 8)));
    const __m128i s = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(x)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i *>(x + m - 8)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(t, s)) == 0xFFFF;
  }
  if (m >= 4) return WordAt<uint32_t>(p) == WordAt<uint32_t>(x) && WordAt<uint32_t>(p + m - 4) == WordAt<uint32_t>(x + m - 4);
  return WordAt<uint16_t>(p) == WordAt<uint16_t>(x) && WordAt<uint16_t>(p + m - 2) == WordAt<uint16_t>(x + m - 2);
}

// The least offset of the m-byte separator x that holds the byte at its
// offset k: loads that overlap at the end, as SameBytes makes, each inside x.
inline int32_t FirstOffsetOf(const unsigned char *x, int32_t m, int32_t k) {
  const __m128i byte = _mm_set1_epi8(static_cast<char>(x[k]));
  if (m >= kSameWidth) {  // offsets 0-15, then m-16 to m-1
    auto lanes = [&](const unsigned char *p) {
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), byte)));
    };
    const unsigned head = lanes(x);
    if (head != 0) return static_cast<int32_t>(LowestBit(head));
    return m - kSameWidth + static_cast<int32_t>(LowestBit(lanes(x + m - kSameWidth)));
  }
  if (m >= 8) {  // lanes 0-7 offsets 0-7, lanes 8-15 offsets m-8 to m-1
    const __m128i lanes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(x)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i *>(x + m - 8)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes, byte)));
    const int32_t lane = static_cast<int32_t>(LowestBit(mask));
    return lane < 8 ? lane : m - 16 + lane;
  }
  int32_t i = 0;
  while (x[i] != x[k]) ++i;
  return i;
}

// Steps of 64 starts that the lean walk tests itself after a candidate,
// before it hands a quiet stretch to ScanPair: a dense walk then pays
// ScanPair's set-up only where matches lie far apart. Six reach a match
// 256 bytes past the last, which four did not (bench/tuning.md).
#ifndef SEP_TUNE_NEAR_STEPS
#define SEP_TUNE_NEAR_STEPS 6
#endif
enum : int32_t { NearSteps = SEP_TUNE_NEAR_STEPS };

// The walk before any set-up, for short fields and texts the filter suits:
// the filter's candidates compared plainly as each step of them is found,
// the steps just after a candidate tested here and only a quiet stretch
// left to ScanPair. Up to `most` matches from start `from` on, as a
// SepWalkFn would find them; *handover is the
// start from which the full walk goes on once more candidates missed than
// the budget allows, -1 when the text or `most` was done here.
#if defined(__GNUC__)
__attribute__((noinline))  // a call of its own, so that FirstInBlock's caller sets up no frame for it
#endif
int64_t LeanWalk(const SepFinder &finder, const unsigned char *text, int32_t len, int32_t from, int64_t most,
                 const unsigned char **last, int32_t *handover) {
  const unsigned char *const sep = finder.bytes;
  const int32_t m = finder.len, last_start = len - m, first = finder.rare_first, second = finder.rare_second;
  const Text t{text, text + len};
  const Vec a = VecSplat(sep[first]), b = VecSplat(sep[second]);
  int64_t found = 0;
  int32_t misses = 0, j = from;  // j: the first start a match may take
  // The candidates not yet looked at among the starts from base, one bit
  // each; next is the first start no step has covered; quiet counts the
  // steps here without a candidate since the last, and starts full: until
  // a first candidate, ScanPair's quiet loop is the faster.
  int32_t base = from, next = from, quiet = NearSteps;
  uint64_t mask = 0;
  *handover = -1;
  // Candidate c of the mask, its bit the lowest: false once the walk is done.
  auto visit = [&](int32_t c) {
    if (SameBytes(text + c, sep, m)) {
      *last = text + c;
      if (++found == most) return false;
      j = c + m;
      mask = j - base >= kStep ? 0 : mask & (~uint64_t{0} << (j - base));
    } else {
      if (++misses > LeanMisses + c / LeanMissEvery) {
        *handover = c + 1;
        return false;
      }
      mask &= mask - 1;
    }
    return true;
  };
  for (;;) {
    while (mask != 0)
      if (!visit(base + static_cast<int32_t>(LowestBit64(mask)))) return found;
    // The next step follows the last, whole steps that a match spans
    // skipped: its loads then wait on no comparison of the one before.
    int32_t s = next;
    if (j > s) s += (j - s) & ~(kStep - 1);
    if (s > last_start) return found;
    if (quiet < NearSteps && last_start - s >= kStep - 1) {
      // The near steps in a loop of their own, each quiet one its loads and
      // a branch or two: only the first may hold starts before j.
      mask = StepCandidates(text + s, first, second, a, b, t) & (j > s ? ~uint64_t{0} << (j - s) : ~uint64_t{0});
      while (mask == 0 && ++quiet < NearSteps && last_start - s >= 2 * kStep - 1) {
        s += kStep;
        mask = StepCandidates(text + s, first, second, a, b, t);
      }
      if (mask != 0) quiet = 0;
      base = s, next = s + kStep;
      continue;
    }
    int32_t scan_from = j > s ? j : s;
    // A quiet stretch: the rarest byte's aligned loads alone, a step a
    // branch, on the vectors made here, from the step whose rarest byte is
    // aligned at or before scan_from; ScanPair, with its set-up, takes
    // only the text's last starts. On 32-byte vectors only: with four
    // blocks a step, the step's mask of both bytes costs the SSE2 path
    // more than ScanPair's set-up saves (bench/tuning.md).
    int32_t q = scan_from - static_cast<int32_t>(reinterpret_cast<uintptr_t>(text + scan_from + first) & (kWidth - 1));
    if (kBlocksPerStep == 2 && q >= 0) {
      const int32_t stop = last_start - (kStep - 1);
      while (q <= stop && VecMask(StepAny(text + q + first, a, t)) == 0) q += kStep;
      if (q <= stop) {
        base = q, next = q + kStep;
        mask = StepCandidates(text + q, first, second, a, b, t) &
               (scan_from > q ? ~uint64_t{0} << (scan_from - q) : ~uint64_t{0});
        // As below: a candidate far from the last match keeps these steps.
        if (mask != 0)
          quiet = q + static_cast<int32_t>(LowestBit64(mask)) - j < (NearSteps - 1) * int32_t{kStep} ? 0 : NearSteps;
        continue;
      }
      if (q > scan_from) scan_from = q;
    }
    const ScanBlock hit = ScanBlockFrom(text, t, last_start, sep, first, second, scan_from);
    if (hit.mask == 0) return found;
    const int32_t c = hit.base + static_cast<int32_t>(LowestBit(hit.mask));
    base = hit.base, mask = hit.mask;
    next = last_start >= kWidth - 1 ? hit.base + kWidth : c + 1;  // c + 1: a candidate found one by one
    // A candidate further from the last match than the steps here surely
    // reach (they begin up to a step before it) says that the next may be
    // too: ScanPair goes on at once, without the steps that would miss.
    quiet = c - j < (NearSteps - 1) * int32_t{kStep} ? 0 : NearSteps;
    if (!visit(c)) return found;  // ScanPair's own answer, without finding it again in the mask
  }
}

// One call's match among the kWidth starts from `at`, before any set-up,
// where the text has kWidth starts from there: its start, or -1 when none
// of them matches.
SEP_INLINE int32_t FirstInBlock(const SepFinder &finder, const unsigned char *text, int32_t len, int32_t at) {
  const unsigned char *const sep = finder.bytes;
  const int32_t first = finder.rare_first, second = finder.rare_second;
  SEP_CHECK(at >= 0 && len - finder.len - at >= kWidth - 1);
  unsigned mask =
      Candidates(text + at, first, second, VecSplat(sep[first]), VecSplat(sep[second]), Text{text, text + len});
  for (; mask != 0; mask &= mask - 1) {
    const int32_t c = at + static_cast<int32_t>(LowestBit(mask));
    if (SameBytes(text + c, sep, finder.len)) return c;
  }
  return -1;
}

// The walk with its gauge, from where the lean walk gave up; a call of
// its own, so that a short field does not set up its frame.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int64_t FullWalk(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                 const unsigned char **last) {
  PairFilter pair(finder, text, len);
  return Walk(finder, text, len, most, last, pair);
}

// The lean walk from start `from` for up to `most` matches, then the full
// walk from where it gave up; inline in each caller, as the walk was before.
SEP_INLINE int64_t WalkFrom(const SepFinder &finder, const unsigned char *text, int32_t len, int32_t from, int64_t most,
                 const unsigned char **last) {
  int32_t handover;
  const int64_t found = LeanWalk(finder, text, len, from, most, last, &handover);
  if (handover < 0 || handover > len - finder.len) return found;
  return found + FullWalk(finder, text + handover, len - handover, most - found, last);
}

// One call's first match from start `from` on, where the text has kWidth
// starts and those before `from` were tested: the pair scan itself,
// without the lean walk's frame, since a field with no match, or one whose
// first candidate matches, needs no more; then the walk.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
const unsigned char *FirstPairFrom(const SepFinder &finder, const unsigned char *text, int32_t len, int32_t from) {
  const ScanBlock hit = ScanBlockFrom(text, Text{text, text + len}, len - finder.len, finder.bytes, finder.rare_first,
                                      finder.rare_second, from);
  if (hit.mask == 0) return nullptr;
  const int32_t next = hit.base + static_cast<int32_t>(LowestBit(hit.mask));
  if (SameBytes(text + next, finder.bytes, finder.len)) return text + next;
  const unsigned char *match = nullptr;
  WalkFrom(finder, text, len, next + 1, 1, &match);
  return match;
}

// One call's first match where the text has fewer than kWidth starts.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
const unsigned char *FirstByWalk(const SepFinder &finder, const unsigned char *text, int32_t len) {
  const unsigned char *match = nullptr;
  WalkFrom(finder, text, len, 0, 1, &match);
  return match;
}

// Whether a first match past its first block looks for the rarest byte
// alone before the pair scan: on x86-64, where it took a short field with
// no match from 1.7x to 1.4x the better of memmem and string_view::find;
// not on 32-bit x86, where the pair scan's quiet loop was as fast and the
// fields with a match in the middle read a fifth slower (bench/tuning.md).
#if defined(__x86_64__) || defined(_M_X64)
constexpr bool kRareAlone = true;
#else
constexpr bool kRareAlone = false;
#endif

// One call's first match past its first block of starts: a call of its
// own, so that a match in the first block sets up no frame; the pair scan
// and the walk are calls of theirs, so that a short field that needs
// neither pays for neither's frame.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
const unsigned char *FirstPastBlock(const SepFinder &finder, const unsigned char *text, int32_t len) {
  const int32_t last = len - finder.len;
  if (last < kWidth - 1) return FirstByWalk(finder, text, len);
  int32_t from = kWidth;
  if (kRareAlone) {
    // Up to the rarest byte's first occurrence past the first block, that
    // byte alone, as a 1-byte separator is found: a field with no match,
    // or with its match far in, pays no pair scan's set-up for the quiet
    // stretch before it.
    const int32_t first = finder.rare_first;
    const unsigned char *rare = ByteFrom<0>(text + kWidth + first, last - (kWidth - 1), finder.bytes[first]);
    if (rare == nullptr) return nullptr;
    // The byte's first offset in the separator, where a match's copy of it
    // comes first (digits of 11 bytes and more hold their last byte 10 or
    // 20 bytes before too): made only once the byte is found, so that a
    // field without it pays nothing for it.
    const int32_t least = FirstOffsetOf(finder.bytes, finder.len, first);
    from = static_cast<int32_t>(rare - text) - first;
    // The start that puts that first copy on the byte found, when no start
    // before it can match: a match before it would have a copy of the
    // byte before `rare` at offset least, which only starts before
    // kWidth + first - least can have past the first block.
    if (least < first && from + first - least <= last && from >= kWidth + first - least &&
        SameBytes(rare - least, finder.bytes, finder.len))
      return rare - least;
    // Its start compared at once, as memchr's callers do, then the blocks
    // of starts after it as the first was tested: a match found by that
    // byte takes no more.
    if (SameBytes(rare - first, finder.bytes, finder.len)) return rare - first;
    ++from;
    if (last - from >= kWidth - 1) {
      const int32_t c = FirstInBlock(finder, text, len, from);
      if (c >= 0) return text + c;
      from += kWidth;
      // On 16-byte vectors, the next block too: a separator that holds
      // its rarest byte again 16 to 31 bytes before (digits of 21 to 23
      // bytes) then finds its match without the pair scan's set-up.
      if (kWidth < 32 && last - from >= kWidth - 1) {
        const int32_t d = FirstInBlock(finder, text, len, from);
        if (d >= 0) return text + d;
        from += kWidth;
      }
    }
  }
  return FirstPairFrom(finder, text, len, from);
}

// The path's first match (a SepFirstFn), which its file's entry calls: a
// match among the first kWidth starts costs no frame, no stack cookie and
// no realigned stack; the rest is a call that sets them up.
SEP_INLINE const unsigned char *FirstVectors(const SepFinder &finder, const unsigned char *text, int32_t len) {
  SEP_CHECK(len >= finder.len);
  if (finder.len == 1) {
    const unsigned char byte = finder.bytes[0];
    if (len >= kWidth)
      if (unsigned mask = Equal(Load(text, Text{text, text + len}), VecSplat(byte))) return text + LowestBit(mask);
    return FindByte<kRareAlone ? 0 : int32_t{SingleSteps}>(text, len, byte);
  }
  if (len - finder.len >= kWidth - 1) {  // a short field's match is often in its first bytes
    const int32_t c = FirstInBlock(finder, text, len, 0);
    if (c >= 0) return text + c;
  }
  return FirstPastBlock(finder, text, len);
}

// The path's walk (a SepWalkFn), which its file's entry calls.
inline int64_t WalkVectors(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                           const unsigned char **last) {
  SEP_CHECK(len >= finder.len);
  if (most == 1) {
    const unsigned char *match = FirstVectors(finder, text, len);
    if (match == nullptr) return 0;
    *last = match;
    return 1;
  }
  if (finder.len == 1) return WalkBytes(text, len, finder.bytes[0], most, last);
  SepFinder walked = finder;  // a walk of many matches filters on the rarest pair
  if (!finder.pair_final) RankFilterPair(finder, &walked.rare_first, &walked.rare_second);
  return WalkFrom(walked, text, len, 0, most, last);
}

}  // namespace

#endif

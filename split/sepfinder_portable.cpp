// SepFinder's portable path, for processors without SSE2: a machine word
// of starts at a time (eight lanes on 64-bit, four on 32-bit x86), one
// byte lane each. One byte: the word's lanes compared with it. From two:
// the filter on two of the separator's bytes, as on the SSE2 path, each
// candidate compared a word at a time, handing over to the walk with its
// gauge (sepfinder_walk.h), which picks pairs or wide filters of three to
// eight bytes from the text and rests the filter, once candidates keep
// missing. Stretches where a filter byte is absent are scanned eight
// words a branch on a test of two steps a word (ScanQuiet), the exact one
// only in blocks it marks. After a match, the next words are tested in
// line before any scan is set up, so that a dense walk pays a scan's
// set-up only across a long piece; a first match tests its first word of
// starts before any walk. From LongSep bytes on, past its first LeanSpan
// starts, the skip on pairs until it floods. Every load lies wholly
// inside the text: the last partial word is read as the word that ends
// it. It calls nothing of the C runtime's, whose speed is the host's.
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#include "sepfinder_paths.h"
#include "sepfinder_walk.h"

namespace {

static_assert(LongSep >= 2, "one byte has its own walk");
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "lanes are read in address order");

// A register's worth of starts, the first at the lowest lane.
typedef uintptr_t Lanes;
enum : int32_t { kLanes = static_cast<int32_t>(sizeof(Lanes)) };
constexpr Lanes LaneOnes = ~Lanes(0) / 0xFF;  // 0x0101...
constexpr Lanes LaneLow7 = LaneOnes * 0x7F;
constexpr Lanes LaneHigh = LaneOnes * 0x80;

template <class Word>
Word WordAt(const unsigned char *p) {
  Word w;
  std::memcpy(&w, p, sizeof w);  // one load: compilers inline a fixed-size copy
  return w;
}

// The kLanes bytes at p, the byte at p in the lowest lane.
inline Lanes LoadLanes(const unsigned char *p) {
  Lanes w = WordAt<Lanes>(p);
  if constexpr (std::endian::native == std::endian::big) {
    Lanes r = 0;
    for (int32_t i = 0; i < kLanes; ++i) r = r << 8 | (w >> (8 * i) & 0xFF);
    w = r;
  }
  return w;
}

// 0x80 in each lane of v that is zero, and nothing else.
inline Lanes ZeroLanes(Lanes v) { return ~(((v & LaneLow7) + LaneLow7) | v | LaneLow7); }

// Nonzero when a lane of v is zero, in fewer steps: a borrow may mark
// lanes above a zero one, never below, so its lowest mark is exact.
inline Lanes AnyZeroLane(Lanes v) { return (v - LaneOnes) & ~v & LaneHigh; }

inline int32_t LowestLane(Lanes marks) { return static_cast<int32_t>(std::countr_zero(marks)) / 8; }

// The marks of lanes `from` (0 to kLanes - 1) and up.
inline Lanes LanesFrom(Lanes marks, int32_t from) { return marks & (~Lanes(0) << (8 * from)); }

// The tuning numbers, each with its reason in bench/tuning.md.
#ifndef SEP_TUNE_QUIET_WORDS
#define SEP_TUNE_QUIET_WORDS 8
#endif
#ifndef SEP_TUNE_QUIET_ALARM_EVERY
#define SEP_TUNE_QUIET_ALARM_EVERY 4
#endif

// Words a quiet scan tests a branch, and the last start of its block
// past its first; a false alarm allowed in QuietAlarmEvery blocks.
constexpr int32_t QuietWords = SEP_TUNE_QUIET_WORDS, QuietReach = (QuietWords - 1) * kLanes,
                  QuietAlarmEvery = SEP_TUNE_QUIET_ALARM_EVERY;

// The quiet test: v - 0x01.. sets a lane's top bit where v's lane is zero
// (and, by the borrow, perhaps above it) or above 0x80, nowhere else. So
// it marks every word with a zero lane in two steps a word, not four, and
// marks nothing else while no lane is above 0x80, as no byte of the text
// whose top bit is the filter byte's makes one; the others' marks are
// false alarms, which the exact test (AnyZeroLane) clears.
inline Lanes QuietMarks(Lanes v) { return v - LaneOnes; }

// Whether the cheap test finds nothing in the QuietWords words at q
// (which lie in the text) of what word(q) gives for the word at q.
// Spelt out word by word, whatever the compiler's unrolling.
template <class Word, int32_t... K>
Lanes BlockMarks(const unsigned char *q, Word word, std::integer_sequence<int32_t, K...>) {
  return (QuietMarks(word(q + K * kLanes)) | ...);
}

template <class Word>
bool QuietBlock(const unsigned char *q, Word word) {
  return (BlockMarks(q, word, std::make_integer_sequence<int32_t, QuietWords>()) & LaneHigh) == 0;
}

// The first block from p + i up to p + last_block that the quiet test
// marks; past last_block when none. On one pointer, and a call of its
// own, so that the exact test after it does not keep the block's words in
// registers that 32-bit x86 lacks.
template <class Word>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int32_t FirstMarkedBlock(const unsigned char *const p, const int32_t i, const int32_t last_block, Word word) {
  const unsigned char *q = p + i;
  for (const unsigned char *const q_last = p + last_block; q <= q_last && QuietBlock(q, word);) q += QuietWords * kLanes;
  return static_cast<int32_t>(q - p);
}

// The first i from `from` up to stop, in steps of a word, where word(p + i)
// has a zero lane; past stop (by less than a word) when none does. A
// block at a time on the quiet test, word by word exactly only in the
// blocks it marks; once its false alarms pass a few and one block in
// QuietAlarmEvery (a text whose top bits are not the filter's), exactly
// four words a branch.
template <class Word>
int32_t ScanQuiet(const unsigned char *const p, int32_t i, const int32_t stop, Word word) {
  const int32_t begun = i;
  for (int32_t alarms = 0; stop - i >= QuietReach;) {
    const int32_t last_block = stop - QuietReach;
    if ((i = FirstMarkedBlock(p, i, last_block, word)) > last_block) break;
    for (int32_t k = 0; k < QuietWords; ++k, i += kLanes)
      if (AnyZeroLane(word(p + i))) return i;
    if (++alarms > 8 + (i - begun) / (QuietAlarmEvery * QuietWords * kLanes)) break;
  }
  for (; stop - i >= 3 * kLanes; i += 4 * kLanes) {
    const Lanes v0 = word(p + i), v1 = word(p + i + kLanes), v2 = word(p + i + 2 * kLanes),
                v3 = word(p + i + 3 * kLanes);
    if ((((v0 - LaneOnes) & ~v0) | ((v1 - LaneOnes) & ~v1) | ((v2 - LaneOnes) & ~v2) | ((v3 - LaneOnes) & ~v3)) &
        LaneHigh)
      break;
  }
  for (; i <= stop; i += kLanes)
    if (AnyZeroLane(word(p + i))) return i;
  return i;
}

// The first i from `from` up to stop, in steps of a word, whose word at
// p + i holds the byte splat is made of; past stop when none does.
int32_t ScanWords(const unsigned char *const p, const int32_t i, const int32_t stop, const Lanes splat) {
  return ScanQuiet(p, i, stop, [splat](const unsigned char *q) { return LoadLanes(q) ^ splat; });
}

// The tuning numbers, with their reasons in bench/tuning.md.
#ifndef SEP_TUNE_NEAR_WORDS
#define SEP_TUNE_NEAR_WORDS 4
#endif
#ifndef SEP_TUNE_LEAN_NEAR_WORDS
#define SEP_TUNE_LEAN_NEAR_WORDS 16
#endif

// Words after a match tested one by one before a scan is set up: in a
// dense walk the next match mostly lies there. NearWords for the pair's
// kept word, on both bytes; LeanNearWords for one byte alone, the byte
// walk's and the lean walk's, whose test costs half as much.
enum : int32_t { NearWords = SEP_TUNE_NEAR_WORDS, LeanNearWords = SEP_TUNE_LEAN_NEAR_WORDS };
static_assert(NearWords >= 1 && LeanNearWords >= 1, "the next word is always tested first");

// The first s from `from` up to stop, in steps of a word, whose word at
// p + s holds the byte splat is made of; past stop when none does. The
// first LeanNearWords words in line, two a branch on the quiet test, the
// scan (and its calls) only past them: a match a piece away costs no
// set-up.
inline int32_t NearByteWord(const unsigned char *const p, int32_t s, const int32_t stop, const Lanes splat) {
  for (int32_t k = 0; k < LeanNearWords; k += 2, s += 2 * kLanes) {
    if (stop - s < kLanes) return s > stop || AnyZeroLane(LoadLanes(p + s) ^ splat) ? s : s + kLanes;
    const Lanes v0 = LoadLanes(p + s) ^ splat, v1 = LoadLanes(p + s + kLanes) ^ splat;
    if ((QuietMarks(v0) | QuietMarks(v1)) & LaneHigh) {  // false alarms cost only the near words
      if (AnyZeroLane(v0)) return s;
      if (AnyZeroLane(v1)) return s + kLanes;
    }
  }
  return ScanWords(p, s, stop, splat);
}

// Up to `most` occurrences of one byte, leftmost first.
int64_t WalkByte(const unsigned char *text, int32_t len, unsigned char byte, int64_t most,
                 const unsigned char **last) {
  int64_t found = 0;
  if (len < kLanes) {
    for (int32_t i = 0; i < len; ++i)
      if (text[i] == byte) {
        *last = text + i;
        if (++found == most) break;
      }
    return found;
  }
  const Lanes splat = LaneOnes * byte;
  const int32_t stop = len - kLanes;
  auto take = [&](int32_t base, Lanes marks) {  // true once `most` are found
    for (; marks != 0; marks &= marks - 1) {
      *last = text + base + LowestLane(marks);
      if (++found == most) return true;
    }
    return false;
  };
  int32_t i = 0;
  while (i <= stop) {
    // The next words here first, the usual case of a dense walk and of a
    // short field's first match; the near words' pairs past them.
    Lanes marks = ZeroLanes(LoadLanes(text + i) ^ splat);
    for (int32_t k = 1; marks == 0 && k < NearWords && (i += kLanes) <= stop; ++k)
      marks = ZeroLanes(LoadLanes(text + i) ^ splat);
    if (marks == 0) {
      if (i > stop || (i = NearByteWord(text, i + kLanes, stop, splat)) > stop) break;
      marks = ZeroLanes(LoadLanes(text + i) ^ splat);
    }
    if (take(i, marks)) return found;
    i += kLanes;
  }
  if (i < len) {  // the last bytes, as the end of the word that ends the text
    take(stop, LanesFrom(ZeroLanes(LoadLanes(text + stop) ^ splat), i - stop));
  }
  return found;
}

// The tuning number, with its reason in bench/tuning.md.
#ifndef SEP_TUNE_WORD_BUSY_EVERY
#define SEP_TUNE_WORD_BUSY_EVERY 128
#endif

// Words of starts (or blocks of them) that hold the lone filter byte but
// no candidate, since a scan began, before the other byte or both are
// tested in every word.
int32_t WordBusyBudget(int32_t scanned) { return 8 + scanned / SEP_TUNE_WORD_BUSY_EVERY; }

#ifndef SEP_TUNE_BOTH_STARTS
#define SEP_TUNE_BOTH_STARTS 4096
#endif

// Words of starts scanned on both filter bytes before the lone byte scans
// are tried again, if a block of either byte is quiet.
constexpr int32_t BothWords = SEP_TUNE_BOTH_STARTS / kLanes;

// Zero in each lane whose start passes the pair: the bytes at p1 and p2
// for the word of starts, against the splats a and b.
inline Lanes PairLanes(const unsigned char *p1, const unsigned char *p2, Lanes a, Lanes b) {
  return (LoadLanes(p1) ^ a) | (LoadLanes(p2) ^ b);
}

// The first i from `from` up to stop, in steps of a word, whose word of
// starts holds a candidate of the pair; past stop when none does.
int32_t ScanPairWords(const unsigned char *const p1, const unsigned char *const p2, const int32_t i,
                      const int32_t stop, const Lanes a, const Lanes b) {
  // The second byte by its distance from the first: one pointer to step.
  const ptrdiff_t apart = p2 - p1;
  return ScanQuiet(p1, i, stop, [apart, a, b](const unsigned char *q) { return PairLanes(q, q + apart, a, b); });
}

// The first i from `from` up to stop, in steps of a word, whose word of
// starts pair(p + i) has a zero lane, looked for only in the blocks where
// the quiet test of lone(p + i) marks one, the lone filter byte's: a byte
// every few dozen starts then costs its block's pair test, not a way out
// of the scan and back for each. Past stop when none. Once the marked
// blocks without a candidate pass WordBusyBudget of the starts since
// begun, the scan stops at the block's end, *gave_up.
template <class Lone, class Pair>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int32_t ScanLonePair(const unsigned char *const p, int32_t i, const int32_t stop, Lone lone, Pair pair,
                     const int32_t begun, bool *gave_up) {
  *gave_up = false;
  int32_t busy = 0;
  for (const int32_t last_block = stop - QuietReach; i <= last_block; i += QuietWords * kLanes) {
    if ((i = FirstMarkedBlock(p, i, last_block, lone)) > last_block) break;
    if (!QuietBlock(p + i, pair))
      for (int32_t k = 0; k < QuietWords; ++k)
        if (AnyZeroLane(pair(p + i + k * kLanes))) return i + k * kLanes;
    if (++busy > WordBusyBudget(i - begun)) {
      *gave_up = true;
      return i + QuietWords * kLanes;
    }
  }
  for (; i <= stop; i += kLanes)
    if (AnyZeroLane(pair(p + i))) return i;
  return i;
}

// The pair filter's scan from start s: the first start up to last whose
// bytes at first and second are the separator's, or -1. The word of starts
// it lies in goes to *kept_base and *kept_marks, every candidate there
// marked. *stage: which byte alone, or both, as the last scan left it, so
// that a candidate now and then in a busy stretch does not send each scan
// through a busy byte's budget again.
enum ScanStage : unsigned char { LoneFirst, LoneSecond, BothBytes };
int32_t ScanPair(const unsigned char *const text, const int32_t last, const unsigned char *const sep,
                 const int32_t first, const int32_t second, int32_t s, int32_t *kept_base, Lanes *kept_marks,
                 ScanStage *stage) {
  if (s > last) return -1;
  if (last < kLanes - 1) {  // fewer starts than lanes: one by one
    for (; s <= last; ++s)
      if (text[s + first] == sep[first] && text[s + second] == sep[second]) return s;
    return -1;
  }
  const Lanes a = LaneOnes * sep[first], b = LaneOnes * sep[second];
  const unsigned char *const p1 = text + first, *const p2 = text + second;
  const int32_t stop = last - (kLanes - 1);  // the last word of starts that lies wholly in the text
  auto keep = [&](int32_t base, Lanes marks) {
    SEP_CHECK(base >= 0 && base <= stop);
    *kept_base = base;
    *kept_marks = marks;
    return marks != 0 ? base + LowestLane(marks) : -1;
  };
  // One filter byte alone while it seldom occurs, the other looked at
  // only in words where it does; then the other byte alone; both in every
  // word while each is busy.
  auto lone = [&](const unsigned char *p, Lanes splat, Lanes *marks) {
    if (s > stop) return false;
    // The next word first: in a busy stretch it holds a candidate, and the scan's set-up is spared.
    if ((*marks = ZeroLanes(PairLanes(p1 + s, p2 + s, a, b))) != 0) return true;
    const ptrdiff_t to1 = p1 - p, to2 = p2 - p;
    bool gave_up;
    s = ScanLonePair(
        p, s + kLanes, stop, [splat](const unsigned char *q) { return LoadLanes(q) ^ splat; },
        [to1, to2, a, b](const unsigned char *q) { return PairLanes(q + to1, q + to2, a, b); }, s, &gave_up);
    if (gave_up || s > stop) return false;
    *marks = ZeroLanes(PairLanes(p1 + s, p2 + s, a, b));
    return true;
  };
  // Both busy: both in every word, BothWords at a time, until a block of
  // either is quiet again (a flood has ended) and the lone scans go on.
  auto quiet = [&](const unsigned char *p, Lanes splat) {
    return stop - s >= QuietReach && QuietBlock(p + s, [splat](const unsigned char *q) { return LoadLanes(q) ^ splat; });
  };
  Lanes c;
  while (s <= stop) {
    if (*stage == LoneFirst) {
      if (lone(p1, a, &c)) return keep(s, c);
      *stage = LoneSecond;
    }
    if (*stage == LoneSecond) {
      if (lone(p2, b, &c)) return keep(s, c);
      *stage = BothBytes;
    }
    while (s <= stop) {
      const int32_t end = stop - s > BothWords * kLanes ? s + BothWords * kLanes : stop;
      if ((s = ScanPairWords(p1, p2, s, end, a, b)) <= end) return keep(s, ZeroLanes(PairLanes(p1 + s, p2 + s, a, b)));
      if (quiet(p1, a)) {
        *stage = LoneFirst;
        break;
      }
      if (quiet(p2, b)) {
        *stage = LoneSecond;
        break;
      }
    }
  }
  if (s > last) return -1;
  // The last starts, as the end of the last word of starts; those before s were searched.
  SEP_CHECK(s - stop > 0 && s - stop < kLanes);
  return keep(stop, LanesFrom(ZeroLanes(PairLanes(p1 + stop, p2 + stop, a, b)), s - stop));
}

// Whether the m (>= 2) bytes at p are the separator x's: words that
// overlap at the end, each load inside both.
bool SameBytes(const unsigned char *p, const unsigned char *x, int32_t m) {
  if (m >= kLanes) {
    for (int32_t i = 0; i + kLanes < m; i += kLanes)
      if (WordAt<Lanes>(p + i) != WordAt<Lanes>(x + i)) return false;
    return WordAt<Lanes>(p + m - kLanes) == WordAt<Lanes>(x + m - kLanes);
  }
  if (m >= 4) return WordAt<uint32_t>(p) == WordAt<uint32_t>(x) && WordAt<uint32_t>(p + m - 4) == WordAt<uint32_t>(x + m - 4);
  return WordAt<uint16_t>(p) == WordAt<uint16_t>(x) && WordAt<uint16_t>(p + m - 2) == WordAt<uint16_t>(x + m - 2);
}

// The candidates of the word of starts the last scan ended in, kept so
// that a dense walk pays one scan per word, not one per match.
struct KeptWord {
  int32_t base = 0, last = -1;  // none while last < base
  ScanStage stage = LoneFirst;  // the pair scan's stage (ScanPair)
  bool busy = false;            // the wide scan's (ScanWide)
  Lanes marks = 0;

  // The next candidate from `from` on, from the kept word or a new scan.
  int32_t Next(const unsigned char *text, int32_t last_start, const unsigned char *sep, int32_t first,
               int32_t second, int32_t from) {
    if (from >= base && from <= last) {
      if (const Lanes left = LanesFrom(marks, from - base)) return base + LowestLane(left);
      from = last + 1;
    }
    // The next words here, without a scan's set-up: a dense walk's usual case.
    const Lanes a = LaneOnes * sep[first], b = LaneOnes * sep[second];
    for (int32_t k = 0; k < NearWords && last_start - from >= kLanes - 1; ++k, from += kLanes) {
      const Lanes c = ZeroLanes(PairLanes(text + from + first, text + from + second, a, b));
      if (c != 0) {
        base = from, last = from + (kLanes - 1), marks = c;
        return from + LowestLane(c);
      }
    }
    int32_t at_base = -1;
    const int32_t c = ScanPair(text, last_start, sep, first, second, from, &at_base, &marks, &stage);
    if (at_base >= 0) base = at_base, last = at_base + (kLanes - 1);
    return c;
  }
};

// Zero in each lane whose start passes every one of the n offsets: the
// bytes at p + offsets[i] for the word of starts, against splats[i].
inline Lanes WideLanes(const unsigned char *p, const int32_t *offsets, const Lanes *splats, int32_t n) {
  Lanes v = 0;
  for (int32_t i = 0; i < n; ++i) v |= LoadLanes(p + offsets[i]) ^ splats[i];
  return v;
}

// The tuning number, with its reason in bench/tuning.md.
#ifndef SEP_TUNE_WIDE_QUIET_RUN
#define SEP_TUNE_WIDE_QUIET_RUN 8
#endif

// Words in a row that the wide filter's pair fails before the pair's quiet
// scan takes over.
constexpr int32_t WideQuietRun = SEP_TUNE_WIDE_QUIET_RUN;

// The first i from `from` up to stop, in steps of a word, whose word of
// starts passes the three offsets at p1, p2 and p3 (against a, b and c);
// past stop when none does.
int32_t ScanTripleWords(const unsigned char *const p1, const unsigned char *const p2, const unsigned char *const p3,
                        const int32_t i, const int32_t stop, const Lanes a, const Lanes b, const Lanes c) {
  const ptrdiff_t apart2 = p2 - p1, apart3 = p3 - p1;
  return ScanQuiet(p1, i, stop, [apart2, apart3, a, b, c](const unsigned char *q) {
    return PairLanes(q, q + apart2, a, b) | (LoadLanes(q + apart3) ^ c);
  });
}

// The tuning number, with its reason in bench/tuning.md.
#ifndef SEP_TUNE_WIDE_CALM_WORDS
#define SEP_TUNE_WIDE_CALM_WORDS 128
#endif

// Words the wide filter's lead pair must pass nowhere, once it was busy,
// before the scan goes back to testing the pair alone first.
constexpr int32_t WideCalmWords = SEP_TUNE_WIDE_CALM_WORDS;

// The wide filter's scan from start s: the first start up to last whose
// bytes at the n (>= 3) offsets are the separator's, or -1; its word of
// starts to *kept_base and *kept_marks, as ScanPair does. Only the words
// that a lead test passes take the other offsets' loads, and a run of
// words it fails goes to its quiet scan. The lead is the pair of the first
// two offsets: a stretch it passes nowhere costs two loads a word, not n.
// Once it passes more words than WordBusyBudget allows (*busy, kept from
// one scan to the next as ScanPair's stage), the lead takes the third
// offset too, its quiet scan BothWords at a time, until the pair alone is
// quiet for WideCalmWords: each pass costs a way out of the quiet scan,
// which a third load a word spares where the pair passes every few dozen
// starts.
int32_t ScanWide(const unsigned char *const text, const int32_t last, const unsigned char *const sep,
                 const int32_t *offsets, const Lanes *splats, const int32_t n, int32_t s, int32_t *kept_base,
                 Lanes *kept_marks, bool *busy) {
  SEP_CHECK(n >= 3);
  if (s > last) return -1;
  if (last < kLanes - 1) {  // fewer starts than lanes: one by one
    for (; s <= last; ++s) {
      bool all = true;
      for (int32_t i = 0; i < n && all; ++i) all = text[s + offsets[i]] == sep[offsets[i]];
      if (all) return s;
    }
    return -1;
  }
  const int32_t stop = last - (kLanes - 1);  // the last word of starts that lies wholly in the text
  auto keep = [&](int32_t base, Lanes marks) {
    SEP_CHECK(base >= 0 && base <= stop);
    *kept_base = base;
    *kept_marks = marks;
    return marks != 0 ? base + LowestLane(marks) : -1;
  };
  const unsigned char *const p1 = text + offsets[0], *const p2 = text + offsets[1], *const p3 = text + offsets[2];
  const int32_t begun = s;
  for (int32_t quiet = 0, passes = 0; s <= stop; s += kLanes) {
    // The lead: the pair, and while busy the third offset too.
    Lanes lead = PairLanes(p1 + s, p2 + s, splats[0], splats[1]);
    if (*busy) lead |= LoadLanes(p3 + s) ^ splats[2];
    if (!AnyZeroLane(lead)) {
      if (++quiet < WideQuietRun) continue;
      // A quiet run: on to the next word the lead passes, which the loop's step comes back to.
      quiet = 0;
      if (!*busy) {
        s = ScanPairWords(p1, p2, s + kLanes, stop, splats[0], splats[1]);
      } else {
        const int32_t end = stop - s > BothWords * kLanes ? s + BothWords * kLanes : stop;
        if ((s = ScanTripleWords(p1, p2, p3, s + kLanes, end, splats[0], splats[1], splats[2])) > end && s <= stop) {
          // The pair alone over the next words: where it passes nowhere
          // the scan is past them, on the pair first again.
          const int32_t calm_end = stop - s > WideCalmWords * kLanes ? s + WideCalmWords * kLanes : stop;
          const int32_t next = ScanPairWords(p1, p2, s, calm_end, splats[0], splats[1]);
          if (next > calm_end) *busy = false;
          s = next;
        }
      }
      if (s > stop) break;
      s -= kLanes;
      continue;
    }
    quiet = 0;
    const Lanes v = lead | WideLanes(text + s, offsets + 2, splats + 2, n - 2);
    if (AnyZeroLane(v)) return keep(s, ZeroLanes(v));
    if (!*busy && ++passes > WordBusyBudget(s - begun)) *busy = true;
  }
  if (s > last) return -1;
  // The last starts, as the end of the last word of starts; those before s were searched.
  SEP_CHECK(s - stop > 0 && s - stop < kLanes);
  return keep(stop, LanesFrom(ZeroLanes(WideLanes(text + stop, offsets, splats, n)), s - stop));
}

// The pair filter for the walk with its gauge; where every pair floods,
// three to WideMost offsets together, one word of loads each.
class WordPairFilter {
 public:
  WordPairFilter(const SepFinder &finder, const unsigned char *text, int32_t len)
      : finder_(finder), text_(text), len_(len), last_(len - finder.len),
        pick_{finder.rare_first, finder.rare_second, 0, {}, false} {
    SEP_CHECK(finder.len >= 2 && finder.len <= len && pick_.first >= 0 && pick_.first < finder.len &&
              pick_.second >= 0 && pick_.second < finder.len && pick_.first != pick_.second);
  }

  int32_t Next(int32_t from, int32_t /*limit*/) {
    if (pick_.wide == 0) {
      const int32_t c = kept_.Next(text_, last_, finder_.bytes, pick_.first, pick_.second, from);
      return c >= 0 ? c : last_ + 1;
    }
    if (from >= kept_.base && from <= kept_.last) {
      if (const Lanes left = LanesFrom(kept_.marks, from - kept_.base)) return kept_.base + LowestLane(left);
      from = kept_.last + 1;
    }
    int32_t base = -1;
    const int32_t c =
        ScanWide(text_, last_, finder_.bytes, pick_.offsets, splats_, pick_.wide, from, &base, &kept_.marks,
                 &kept_.busy);
    if (base >= 0) kept_.base = base, kept_.last = base + (kLanes - 1);
    return c >= 0 ? c : last_ + 1;
  }
  static int32_t Floor() { return 1; }
  bool Same(int32_t j, const Verifier &) const { return SameBytes(text_ + j, finder_.bytes, finder_.len); }

  // As the SSE2 filter's: a new pair or wide filter from the text around
  // the window at `at` (RepickFromText); false when there is none.
  bool Repick(int32_t at) {
    if (!RepickFromText(finder_, text_, len_, at, &pick_)) return false;
    for (int32_t i = 0; i < pick_.wide; ++i) splats_[i] = LaneOnes * finder_.bytes[pick_.offsets[i]];
    kept_ = KeptWord();
    return true;
  }

 private:
  const SepFinder &finder_;
  const unsigned char *text_;
  int32_t len_, last_;
  FilterPick pick_;
  Lanes splats_[WideMost];  // each wide offset's separator byte in every lane
  KeptWord kept_;
};

// The word filter's gauge judges by the wide bounds, as the SSE2 filter's
// does: a pair that passes one start in a hundred pays by a pair's bounds,
// and then never makes way for a wide filter (bench/tuning.md).
#ifndef SEP_TUNE_WORD_PAIR_BOUNDS
template <>
struct GaugeOf<WordPairFilter> {
  static constexpr GaugeBounds bounds = kWideBounds;
};
#endif

// The lean walk's budget of candidates that did not match: a few, and one
// more every LeanMissEvery starts, four times fewer than the SSE2 path's,
// so that a candidate every few hundred starts reaches the gauge and its
// re-pick (bench/tuning.md).
#ifndef SEP_TUNE_WORD_LEAN_MISSES
#define SEP_TUNE_WORD_LEAN_MISSES 8
#endif
#ifndef SEP_TUNE_WORD_LEAN_MISS_EVERY
#define SEP_TUNE_WORD_LEAN_MISS_EVERY 1024
#endif
enum : int32_t { LeanMisses = SEP_TUNE_WORD_LEAN_MISSES, LeanMissEvery = SEP_TUNE_WORD_LEAN_MISS_EVERY };

// Words that hold the lean walk's rarer byte but no candidate before the
// pair's own scan takes over: a few, one in every LeanBusyEvery words it
// passed, and LeanBusyPerMatch for each match found. A busy word costs
// the in-line scan one more test; a text with the byte in most words and
// no match pays more for it than for that scan. In 4-byte words, digits
// with a near miss every 34 starts and letters with the filter bytes in 3
// of 4 places are such texts at one in 8, while a dense walk whose
// separator holds its rarer byte twice passes a busy word at every match:
// one in 32 and 2 a match serve both. In 8-byte words, one in 8 and none
// a match: the larger budget cost dense walks there (bench/tuning.md).
#ifndef SEP_TUNE_LEAN_BUSY_EVERY
#define SEP_TUNE_LEAN_BUSY_EVERY (kLanes == 4 ? 32 : 8)
#endif
#ifndef SEP_TUNE_LEAN_BUSY_PER_MATCH
#define SEP_TUNE_LEAN_BUSY_PER_MATCH (kLanes == 4 ? 2 : 0)
#endif
constexpr uint32_t LeanBusy = 8, LeanBusyEvery = SEP_TUNE_LEAN_BUSY_EVERY,
                   LeanBusyPerMatch = SEP_TUNE_LEAN_BUSY_PER_MATCH;

// The busy words allowed at start s after `found` matches. Unsigned, and
// in 32 bits, which the DLL's walk keeps in a register: on a text of near
// 2^31 starts the sum may wrap, which only hands the walk over sooner.
inline uint32_t LeanBudget(int32_t s, int64_t found) {
  return LeanBusy + static_cast<uint32_t>(s) / (LeanBusyEvery * kLanes) +
         LeanBusyPerMatch * static_cast<uint32_t>(found);
}

// The walk before any set-up, for short fields and texts the filter
// suits: the pair scan up to start lean_last (at most the last start),
// each candidate compared plainly. *handover is the start from which the
// full walk goes on once more candidates missed than the budget allows or
// the scan passed lean_last, -1 when the text or `most` was done here.
// While the rarer byte is seldom where the other is not, the next
// candidate is found on it alone in line (NearByteWord), so that a dense
// walk's match costs no scan's set-up; once it is busy, the pair's own
// scan (KeptWord) from where that stopped.
int64_t LeanWalk(const SepFinder &finder, int32_t first, int32_t second, const unsigned char *text, int32_t len,
                 int32_t lean_last, int64_t most, const unsigned char **last, int32_t *handover) {
  const unsigned char *const sep = finder.bytes;
  const int32_t m = finder.len;
  SEP_CHECK(lean_last <= len - m);
  int64_t found = 0;
  int32_t misses = 0, j = 0;
  *handover = -1;
  // A candidate at c: true once the walk is done here (`most` found, or
  // the budget of misses spent), j moved on past it otherwise.
  auto candidate = [&](int32_t c) {
    if (SameBytes(text + c, sep, m)) {
      *last = text + c;
      j = c + m;
      return ++found == most;
    }
    if (++misses > LeanMisses + c / LeanMissEvery) {
      *handover = c + 1;
      return true;
    }
    j = c + 1;
    return false;
  };
  const int32_t stop = lean_last - (kLanes - 1);  // the last word of starts that lies wholly in the span
  if (stop >= 0) {
    const Lanes a = LaneOnes * sep[first], b = LaneOnes * sep[second];
    const unsigned char *const p1 = text + first, *const p2 = text + second;
    int32_t busy = 0, s = j;
    Lanes marks = 0;
    // The next word of starts from j that holds a candidate, into s and
    // marks: the next NearWords words on both bytes, where a dense walk's
    // next match mostly lies, then on the rarer byte alone. False past
    // stop, or once the byte is busy, s where the walk goes on.
    auto next_word = [&] {
      s = j;
      for (int32_t k = 0; k < NearWords && s <= stop; ++k, s += kLanes)
        if ((marks = ZeroLanes(PairLanes(p1 + s, p2 + s, a, b))) != 0) return true;
      for (; (s = NearByteWord(p1, s, stop, a)) <= stop; s += kLanes) {
        if ((marks = ZeroLanes(PairLanes(p1 + s, p2 + s, a, b))) != 0) return true;
        if (static_cast<uint32_t>(++busy) > LeanBudget(s, found)) return false;
      }
      return false;
    };
    while (next_word()) {
      for (j = s + kLanes; marks != 0; marks = j - s < kLanes ? LanesFrom(marks, j - s) : 0)
        if (candidate(s + LowestLane(marks))) return found;
      if (j < s + kLanes) j = s + kLanes;  // the word's other starts hold no candidate
    }
    j = s;
  }
  // The starts past the last whole word, and a busy text's rest.
  KeptWord kept;
  while (j <= lean_last) {
    const int32_t c = kept.Next(text, lean_last, sep, first, second, j);
    if (c < 0) {
      j = lean_last + 1;
      break;
    }
    if (candidate(c)) return found;
  }
  if (j <= len - m) *handover = j;
  return found;
}

// The skip, which on long separators steps past most of a plain text,
// until its first burst of false candidates; from then on the pair filter,
// which picks its pairs from the text.
class SkipThenPair {
 public:
  SkipThenPair(const SepFinder &finder, const unsigned char *text, int32_t len)
      : skip_(finder, text, len - finder.len), pair_(finder, text, len) {}

  int32_t Next(int32_t from, int32_t limit) { return skipping_ ? skip_.Next(from, limit) : pair_.Next(from, limit); }
  int32_t Floor() const { return skipping_ ? skip_.Floor() : WordPairFilter::Floor(); }
  bool Same(int32_t j, const Verifier &verify) const { return pair_.Same(j, verify); }
  // The first burst hands over to the pair filter, on a pair from the
  // text when one passes fewer starts there than the first pair.
  bool Repick(int32_t at) {
    if (!skipping_) return pair_.Repick(at);
    skipping_ = false;
    pair_.Repick(at);
    return true;
  }

 private:
  bool skipping_ = true;
  SkipFilter skip_;
  WordPairFilter pair_;
};

// The walk with its gauge, from where the lean walk gave up; a call of its
// own, so that a short field does not set up its frame.
template <class Filter>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int64_t FullWalk(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                 const unsigned char **last) {
  Filter filter(finder, text, len);
  return Walk(finder, text, len, most, last, filter);
}

// The tuning number, with its reason in bench/tuning.md.
#ifndef SEP_TUNE_LEAN_SPAN
#define SEP_TUNE_LEAN_SPAN 2048
#endif

// Starts that a separator of LongSep bytes or more is searched for by the
// lean walk before the skip takes over: a short field never pays for the
// skip's table.
enum : int32_t { LeanSpan = SEP_TUNE_LEAN_SPAN };

int64_t WalkPair(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                 const unsigned char **last) {
  // A walk of many matches filters on the rarest pair. The finder is not
  // copied here: PrepareSep has just stored it, and a wide load of those
  // stores waits for them (a short field paid about 3 ns for the copy).
  int32_t first = finder.rare_first, second = finder.rare_second;
  if (most > 1 && !finder.pair_final) RankFilterPair(finder, &first, &second);
  const bool long_sep = finder.len >= LongSep;
  const int32_t last_start = len - finder.len;
  const int32_t lean_last = long_sep && last_start >= LeanSpan ? LeanSpan - 1 : last_start;
  int32_t from;
  const int64_t found = LeanWalk(finder, first, second, text, len, lean_last, most, last, &from);
  if (from < 0 || from > last_start) return found;
  SepFinder walked = finder;
  walked.rare_first = first, walked.rare_second = second;
  if (long_sep) return found + FullWalk<SkipThenPair>(walked, text + from, len - from, most - found, last);
  return found + FullWalk<WordPairFilter>(walked, text + from, len - from, most - found, last);
}

}  // namespace

int64_t WalkPortable(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t most,
                     const unsigned char **last) {
  SEP_CHECK(len >= finder.len);
  if (finder.len == 1) return WalkByte(text, len, finder.bytes[0], most, last);
  return WalkPair(finder, text, len, most, last);
}

// A short field's one search: the first word of starts tested here, with
// no walk's frame to set up (a field that begins with its separator pays
// only this), and the walk from the next word on.
const unsigned char *FirstPortable(const SepFinder &finder, const unsigned char *text, int32_t len) {
  const unsigned char *const sep = finder.bytes;
  const int32_t m = finder.len;
  SEP_CHECK(len >= m);
  if (len - m >= kLanes - 1) {  // a whole word of starts
    Lanes marks = m == 1 ? ZeroLanes(LoadLanes(text) ^ LaneOnes * sep[0])
                         : ZeroLanes(PairLanes(text + finder.rare_first, text + finder.rare_second,
                                               LaneOnes * sep[finder.rare_first], LaneOnes * sep[finder.rare_second]));
    for (; marks != 0; marks &= marks - 1) {
      const int32_t c = LowestLane(marks);
      if (m == 1 || SameBytes(text + c, sep, m)) return text + c;
    }
    if (len - kLanes < m) return nullptr;  // no start past the word
    text += kLanes, len -= kLanes;
  }
  const unsigned char *match = nullptr;
  WalkPortable(finder, text, len, 1, &match);
  return match;
}

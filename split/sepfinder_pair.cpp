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

// The offsets of the two bytes of least weight (below 2^22), least first,
// the later one on ties; the second far from the first on ties, so that
// the filter's two loads rarely both pass. weight(i) is offset i's. Each
// offset's key orders it whole, so each pass is a plain minimum, without
// a branch a separator's bytes could mislead.
template <class Weight>
void LeastPair(int32_t m, Weight weight, int32_t *first, int32_t *second) {
  auto key = [&](int32_t i, int32_t tie) {  // tie: the larger wins
    return static_cast<uint32_t>(weight(i)) << 8 | static_cast<uint32_t>(255 - (tie < 255 ? tie : 255));
  };
  uint32_t best = ~0u;
  int32_t a = 0;
  for (int32_t i = 0; i < m; ++i) {
    const uint32_t k = key(i, i);
    a = k <= best ? i : a;
    best = k <= best ? k : best;
  }
  best = ~0u;
  int32_t b = a;  // a 1-byte separator filters on its one byte
  for (int32_t i = 0; i < m; ++i) {
    const uint32_t k = i == a ? ~0u : key(i, i > a ? i - a : a - i);
    b = k < best ? i : b;
    best = k < best ? k : best;
  }
  *first = a;
  *second = b;
}

}  // namespace

void ChooseFilterPair(SepFinder *finder) {
  // The separator's two ends, the rarer by rank first (the later on a
  // tie, as LeastPair takes it): two look-ups, so that a short field
  // pays nothing for the choice. A text that floods them gets a pair
  // chosen from what it holds (ChoosePairFromText).
  const unsigned char *sep = finder->bytes;
  const int32_t last = finder->len - 1;
  const bool end_first = ByteRank[sep[last]] <= ByteRank[sep[0]];
  finder->rare_first = end_first ? last : 0;
  finder->rare_second = end_first ? 0 : last;
}

void RankFilterPair(const SepFinder &finder, int32_t *first, int32_t *second) {
  const unsigned char *sep = finder.bytes;
  LeastPair(finder.len, [sep](int32_t i) { return ByteRank[sep[i]]; }, first, second);
}

// How many of the starts in the count bytes at seen pass the pair (i, k).
// Counted up to limit: a pair that reaches it is out of the running.
int32_t Passes(const unsigned char *sep, int32_t m, const unsigned char *seen, int32_t count, int32_t i, int32_t k,
               int32_t limit = INT32_MAX) {
  int32_t passes = 0;
  for (int32_t s = 0; s + m <= count && passes < limit; ++s) passes += seen[s + i] == sep[i] && seen[s + k] == sep[k];
  return passes;
}

// The offset at which most of the starts in the count bytes at seen that
// pass the pair (i, k) first differ from the separator: the byte that
// tells this text's near misses from a match, as a filter byte; the last
// tallied when none passes or none differs.
int32_t MostFailedOffset(const unsigned char *sep, int32_t m, const unsigned char *seen, int32_t count, int32_t i,
                         int32_t k) {
  enum { Tallied = 256 };  // offsets past these are left out of the tally
  const int32_t tallied = m < Tallied ? m : Tallied;
  uint16_t failed[Tallied];
  for (int32_t o = 0; o < tallied; ++o) failed[o] = 0;
  for (int32_t s = 0; s + m <= count; ++s) {
    if (seen[s + i] != sep[i] || seen[s + k] != sep[k]) continue;
    int32_t o = 0;
    while (o < tallied && seen[s + o] == sep[o]) ++o;
    if (o < tallied) ++failed[o];
  }
  int32_t most = tallied - 1;
  for (int32_t o = 0; o < tallied; ++o) most = failed[o] > failed[most] ? o : most;
  return most;
}

bool ChoosePairFromText(const SepFinder &finder, const unsigned char *seen, int32_t count, int32_t *first,
                        int32_t *second) {
  const unsigned char *sep = finder.bytes;
  const int32_t m = finder.len;
  uint16_t counts[256];
  for (int i = 0; i < 256; ++i) counts[i] = 0;
  for (int32_t i = 0; i < count; ++i) ++counts[seen[i]];
  // The two least common bytes, the rank breaking ties of the count; then,
  // since bytes that are each common may seldom stand at their distance
  // apart, the pairs of those two and the separator's ends are tried on
  // the starts seen. The one that passes fewest replaces the pair in use
  // if it passes at most half as many: on a text where every pair passes
  // alike, which pair Two-Way follows matters more.
  auto weight = [&](int32_t i) { return counts[sep[i]] * 256 + ByteRank[sep[i]]; };
  int32_t a, b;
  LeastPair(m, weight, &a, &b);
  const int32_t failed = MostFailedOffset(sep, m, seen, count, *first, *second);
  const int32_t offsets[5] = {a, b, 0, m - 1, failed};
  const int32_t in_use = Passes(sep, m, seen, count, *first, *second);
  int32_t best = in_use / 2 + 1;
  bool found = false;
  auto consider = [&](int32_t i, int32_t k) {
    if (i == k) return;
    const int32_t passes = Passes(sep, m, seen, count, i, k, best);
    if (passes >= best) return;
    best = passes;
    if (weight(k) < weight(i)) {  // the less common first
      const int32_t was = i;
      i = k, k = was;
    }
    *first = i, *second = k;
    found = true;
  };
  for (int x = 0; x < 5; ++x)
    for (int y = x + 1; y < 5; ++y) consider(offsets[x], offsets[y]);
  // The failing byte with every other: on a text of near misses whose
  // bytes repeat within the separator (digits), the bytes least common
  // and the ends may all pass the near misses shifted by that repeat,
  // while one pair with the failing byte passes none.
  for (int32_t k = 0; k < m && best > 0; ++k) consider(failed, k);
  return found;
}

int32_t FilterPasses(const SepFinder &finder, const unsigned char *seen, int32_t count, const int32_t *offsets,
                     int32_t n) {
  const unsigned char *sep = finder.bytes;
  int32_t passes = 0;
  for (int32_t s = 0; s + finder.len <= count; ++s) {
    bool all = true;
    for (int32_t i = 0; i < n && all; ++i) all = seen[s + offsets[i]] == sep[offsets[i]];
    passes += all;
  }
  return passes;
}

namespace {

// The share of starts the wide filter aims to pass when the starts seen
// cannot tell (bench/tuning.md).
#ifndef SEP_TUNE_WIDE_RARE_EVERY
#define SEP_TUNE_WIDE_RARE_EVERY 512
#endif
enum : uint64_t { WideRareEvery = SEP_TUNE_WIDE_RARE_EVERY };

// The n offsets taken, widened up to WideMost by the bytes least common in
// the count bytes at seen, until the product of their bytes' shares is at
// most one in WideRareEvery; the new n, or n as it was when they do not get there.
int32_t WidenByCounts(const unsigned char *sep, int32_t m, const unsigned char *seen, int32_t count, int32_t n,
                      int32_t *offsets) {
  uint16_t counts[256] = {};
  for (int32_t i = 0; i < count; ++i) ++counts[seen[i]];
  const int32_t taken = n;
  // The product in 32-bit fixed point: count <= 2^16, so each step fits.
  uint64_t share = uint64_t{1} << 32;
  for (int32_t i = 0; i < n; ++i) share = share * counts[sep[offsets[i]]] / static_cast<uint64_t>(count);
  while (n < WideMost && share * WideRareEvery > (uint64_t{1} << 32)) {
    int32_t pick = -1;
    for (int32_t k = 0; k < m; ++k) {
      bool used = false;
      for (int32_t i = 0; i < n; ++i) used = used || offsets[i] == k;
      if (!used && (pick < 0 || counts[sep[k]] < counts[sep[pick]])) pick = k;
    }
    if (pick < 0) break;
    offsets[n++] = pick;
    share = share * counts[sep[pick]] / static_cast<uint64_t>(count);
  }
  // Bytes so common that WideMost of them would not get there say the
  // text is not one of independent bytes: then the offsets as they were
  // (those past `taken` are not read).
  return share * WideRareEvery > (uint64_t{1} << 32) ? taken : n;
}

}  // namespace

int32_t ChooseWideFromText(const SepFinder &finder, const unsigned char *seen, int32_t count, int32_t first,
                           int32_t second, bool again, int32_t *offsets) {
  const unsigned char *sep = finder.bytes;
  const int32_t m = finder.len, starts = count - m + 1;
  if (m < 3 || starts < 1) return 0;
  // The starts seen that pass the offsets taken so far, the most of them a
  // choice is made on: each round tries only those, and keeps those that
  // pass its pick, so that the rounds cost about twice the first.
  enum { Most = 256 };
  int32_t pass[Most];
  const int32_t tried = starts < Most ? starts : Most;
  int32_t passes = 0;
  for (int32_t s = 0; s < tried; ++s) {
    pass[passes] = s;
    passes += seen[s + first] == sep[first] && seen[s + second] == sep[second];
  }
  const int32_t with_pair = passes;
  int32_t n = 0;
  offsets[n++] = first;
  offsets[n++] = second;
  // Each round adds the offset that leaves fewest of those starts passing;
  // on a small alphabet each byte divides them, and on a periodic text the
  // bytes together pass where no two do. Again (a pair picked from the
  // text flooded as well, though the starts seen passed it too seldom to
  // tell): a third offset whatever, the byte least common in the seen.
  uint16_t counts[256] = {};
  if (again)
    for (int32_t i = 0; i < count; ++i) ++counts[seen[i]];
  while (n < WideMost && (passes > 0 || (again && n < 3))) {
    int32_t pick = -1, least = passes, rarest = 0;
    for (int32_t k = 0; k < m; ++k) {
      bool taken = false;
      for (int32_t i = 0; i < n; ++i) taken = taken || offsets[i] == k;
      if (taken) continue;
      int32_t left = 0;
      for (int32_t i = 0; i < passes; ++i) left += seen[pass[i] + k] == sep[k];
      const bool rarer = pick >= 0 && left == least && counts[sep[k]] < rarest;
      if (left < least || (again && pick < 0 && left <= least) || rarer)
        pick = k, least = left, rarest = counts[sep[k]];
    }
    // An offset that does not halve what passes costs its loads for little.
    if (pick < 0 || (least * 2 > passes && !(again && n < 3))) break;
    int32_t kept = 0;
    for (int32_t i = 0; i < passes; ++i) {
      pass[kept] = pass[i];
      kept += seen[pass[i] + pick] == sep[pick];
    }
    offsets[n++] = pick;
    passes = kept;
  }
  // The starts seen ran out first (all the picks left none passing): too
  // few to tell more by, though the text may pass far more than they show,
  // as a text over a few bytes does. Then more offsets, the bytes least
  // common in the seen first, until together they would pass about one
  // start in WideRareEvery were the text's bytes independent.
  if (passes == 0 && n > 2) n = WidenByCounts(sep, m, seen, count, n, offsets);
  // Worth its wider loads only if it passes at most half as many as the pair.
  return n > 2 && (again || passes <= with_pair / 2) ? n : 0;
}

namespace {

// Bytes of the text on each side of a flooded candidate's window end that
// a new pair or wide filter is chosen by: enough to tell a pair that passes
// half as often and to choose up to WideMost offsets, few enough that
// trying them costs a short search little (bench/tuning.md).
enum { kSeen = 128 };

}  // namespace

bool RepickFromText(const SepFinder &finder, const unsigned char *text, int32_t len, int32_t at, FilterPick *pick) {
  const int32_t end = at + finder.len, from = end > kSeen ? end - kSeen : 0;
  const int32_t left = len - end, to = end + (left < kSeen ? left : kSeen);
  const unsigned char *const seen = text + from;
  const int32_t count = to - from;
  // Pairs are tried on the middle half, which tells them apart well enough.
  const int32_t half = kSeen / 2;
  const int32_t pair_from = end > half ? end - half : 0, pair_to = end + (left < half ? left : half);
  int32_t first = pick->first, second = pick->second;
  const bool repicked = ChoosePairFromText(finder, text + pair_from, pair_to - pair_from, &first, &second);
  // How often the starts seen pass what is in use.
  const int32_t pair[2] = {pick->first, pick->second};
  const int32_t in_use = pick->wide > 0 ? FilterPasses(finder, seen, count, pick->offsets, pick->wide)
                                        : FilterPasses(finder, seen, count, pair, 2);
  // A pair picked from the text floods again though the starts seen pass
  // it seldom (a start in 32 at most): too few to choose a pair by, so
  // the wide filter, whatever. More often, and the text has changed.
  const bool again = pick->picked && pick->wide == 0 && in_use <= count / 32;
  int32_t offsets[WideMost];
  const int32_t wide = ChooseWideFromText(finder, seen, count, first, second, again, offsets);
  if (!repicked && wide == 0) return false;
  // A wide filter that floods is replaced by what passes at most half as
  // many of the starts seen, where they show it (a few passes), or else
  // only by a wider one: a pair that a start or two fewer pass may well
  // pass more.
  if (pick->wide > 0) {
    const int32_t chosen[2] = {first, second};
    const int32_t passes = wide > 0 ? FilterPasses(finder, seen, count, offsets, wide)
                                    : FilterPasses(finder, seen, count, chosen, 2);
    if (!(in_use >= 4 && passes * 2 <= in_use) && !(wide > pick->wide && passes <= in_use)) return false;
  }
  pick->first = first, pick->second = second, pick->wide = wide, pick->picked = true;
  for (int32_t i = 0; i < wide; ++i) pick->offsets[i] = offsets[i];
  return true;
}

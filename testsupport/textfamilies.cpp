// The adversarial text families (textfamilies.h).
#include "textfamilies.h"

#include <algorithm>
#include <cstdint>

#include "rng.h"

namespace {

// The library's byte ranks, 0 for the rarest, from its corpus.
constexpr unsigned char kRank[256] = {
#include "byte_rank.inc"
};

std::string Random(Rng &rng, const std::string &alphabet, size_t size) {
  std::string s(size, alphabet[0]);
  for (char &c : s) c = alphabet[rng.Below(static_cast<uint32_t>(alphabet.size()))];
  return s;
}

std::string Letters(Rng &rng, size_t size) { return Random(rng, "abcdefghijklmnopqrstuvwxyz", size); }

std::string Tiled(const std::string &tile, size_t size) {
  std::string s;
  s.reserve(size + tile.size());
  while (s.size() < size) s += tile;
  s.resize(size);
  return s;
}

// The separator at the very end, so that a search reads the whole text.
void EndWith(std::string &text, const std::string &sep) {
  if (text.size() >= sep.size()) text.replace(text.size() - sep.size(), sep.size(), sep);
}

void Add(std::vector<TextCase> &out, std::string variant, std::string text, const std::string &sep) {
  EndWith(text, sep);
  out.push_back({std::move(variant), std::move(text), sep});
}

std::string Digits(size_t m) {
  std::string s;
  for (size_t i = 0; i < m; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// 'a's with one 'b' in the middle.
std::string LetterSep(size_t m) {
  std::string s(m, 'a');
  s[m / 2] = 'b';
  return s;
}

// The separator with its byte at w wrong.
std::string NearMiss(const std::string &sep, size_t w) {
  std::string miss = sep;
  miss[w] = sep[w] == 'a' ? 'b' : sep[w] == 'b' ? 'a' : '#';
  return miss;
}

// A place for a near miss's wrong byte that a rank-table filter does not
// test, the last such, so the near miss passes it; the last byte when the
// filter tests every byte.
size_t Unfiltered(const std::string &sep) {
  const RankPair f = RankTablePair(sep);
  for (size_t w = sep.size(); w-- > 0;)
    if (w != f.first && w != f.second) return w;
  return sep.size() - 1;
}

// Places for a near miss's wrong byte: the unfiltered one, the first, the
// middle and the last, each once.
std::vector<size_t> MissPlaces(const std::string &sep) {
  std::vector<size_t> places;
  for (size_t w : {Unfiltered(sep), size_t{0}, sep.size() / 2, sep.size() - 1})
    if (std::find(places.begin(), places.end(), w) == places.end()) places.push_back(w);
  return places;
}

std::string Part(size_t num, size_t den) { return std::to_string(num) + "/" + std::to_string(den); }

// Floods of near misses that pass the filter pair, then long rests of
// letters or of a text on which a pair-hash skip steps one byte at a time
// (the separator's last pair but one is "ee"); and floods alternating with
// sparse regions, where a near miss comes only every 512 bytes.
void Floods(size_t m, size_t size, std::vector<TextCase> &out) {
  std::string sep = Digits(m);
  if (m >= 4) sep[m - 3] = sep[m - 2] = 'e';
  const std::string miss = NearMiss(sep, Unfiltered(sep));
  Rng rng{0xF100D + m};
  for (size_t den : {64u, 4u}) {
    const std::string flood = Tiled(miss, size / den);
    Add(out, "flood of " + Part(1, den) + ", then letters", flood + Letters(rng, size - flood.size()), sep);
    Add(out, "flood of " + Part(1, den) + ", then skip-1", flood + std::string(size - flood.size(), 'e'), sep);
  }
  {
    std::string text = Letters(rng, size / 4) + Tiled(miss, size / 16);
    Add(out, "letters, a flood of 1/16 at 1/4, letters", text + Letters(rng, size - text.size()), sep);
  }
  for (size_t den : {64u, 16u}) {
    const size_t region = std::max<size_t>(size / den, 2 * m);
    std::string text;
    while (text.size() < size) {
      text += Tiled(miss, region);
      for (size_t at = 0; at < region; at += 512) text += miss + Letters(rng, 512 - std::min<size_t>(512, m));
    }
    text.resize(size);
    Add(out, "flood and sparse by turns, " + Part(1, den) + " each", text, sep);
  }
}

// A near miss every d starts among letters, its wrong byte at a place the
// filter leaves out or at an end; back to back (d = m), its wrong byte at
// every place, for digits and for 'a...b...a'.
void NearMissEveryD(size_t m, size_t size, std::vector<TextCase> &out) {
  for (const std::string &sep : {Digits(m), LetterSep(m)}) {
    const char *kind = sep[0] == 'a' ? "a..b..a" : "digits";
    for (size_t w = 0; w < m; ++w)
      Add(out, std::string(kind) + ", every " + std::to_string(m) + " (back to back), wrong at " + std::to_string(w),
          Tiled(NearMiss(sep, w), size), sep);
  }
  const std::string sep = Digits(m);
  std::vector<size_t> ds;
  for (size_t d : {m + 1, 2 * m + 1, size_t{34}, size_t{256}})
    if (d > m && std::find(ds.begin(), ds.end(), d) == ds.end()) ds.push_back(d);
  for (size_t d : ds) {
    for (size_t w : MissPlaces(sep)) {
      Rng rng{0xD15 + m * 1000 + d};
      const std::string miss = NearMiss(sep, w);
      std::string text;
      while (text.size() < size) text += miss + Letters(rng, d - m);
      text.resize(size);
      Add(out, "digits, every " + std::to_string(d) + ", wrong at " + std::to_string(w), text, sep);
    }
  }
}

// A flood of near misses that pass the filter, so that a filtered search
// hands over to Two-Way, then texts on which Two-Way's every try is long:
// back-to-back near misses wrong at the first byte (Two-Way compares it
// last), the middle or the last, and for 'a...b...a' a run of 'a's.
void TwoWayAfterFlood(size_t m, size_t size, std::vector<TextCase> &out) {
  for (const std::string &sep : {Digits(m), LetterSep(m)}) {
    const char *kind = sep[0] == 'a' ? "a..b..a" : "digits";
    const std::string flood = Tiled(NearMiss(sep, Unfiltered(sep)), size / 16);
    for (size_t w : {size_t{0}, m / 2, m - 1})
      Add(out, std::string(kind) + ", flood, then back-to-back wrong at " + std::to_string(w),
          flood + Tiled(NearMiss(sep, w), size - flood.size()), sep);
    if (sep[0] == 'a') Add(out, "a..b..a, flood, then 'a's", flood + std::string(size - flood.size(), 'a'), sep);
  }
}

// Texts where the rank table's rarest bytes are common: random over bytes
// it calls equally rare, letters that are mostly the separator's two
// filter bytes, and random over the separator's own two to four bytes.
void AgainstRanks(size_t m, size_t size, std::vector<TextCase> &out) {
  for (const std::string &alphabet : {std::string("\x80\x81"), std::string("\x00\x80\xFF\x01", 4)}) {
    Rng rng{0xA0 + m};
    const std::string sep = Random(rng, alphabet, m);
    Add(out, "random over " + std::to_string(alphabet.size()) + " rank-0 bytes", Random(rng, alphabet, size), sep);
  }
  for (uint32_t den : {4u, 16u}) {
    Rng rng{0xA1 + m};
    const std::string sep = Letters(rng, m);
    const RankPair f = RankTablePair(sep);
    std::string text = Letters(rng, size);
    for (char &c : text)
      if (rng.Below(den) != 0) c = sep[rng.Below(2) ? f.first : f.second];
    Add(out, "letters, " + std::to_string(den - 1) + "/" + std::to_string(den) + " the filter bytes", text, sep);
  }
  {
    Rng rng{0xA2 + m};
    const std::string sep = Letters(rng, m);
    const RankPair f = RankTablePair(sep);
    Add(out, "random over the separator's 2 rarest bytes", Random(rng, {sep[f.first], sep[f.second]}, size), sep);
  }
  for (const char *alphabet : {"ab", "acg", "acgt", "0123456789"}) {
    Rng rng{0xA3 + m};
    const std::string sep = Random(rng, alphabet, m);
    Add(out, "random over its own " + std::to_string(std::string(alphabet).size()) + " bytes",
        Random(rng, alphabet, size), sep);
  }
}

// A text of one short period; the separator of the same period but for its
// last (or middle) byte, or of another period.
void Periodic(size_t m, size_t size, std::vector<TextCase> &out) {
  Add(out, "(ab)* on (aba)*", Tiled("aba", size), Tiled("ab", m));
  for (const std::string u : {"a", "ab", "aab", "abcd", "aaab", "abcde", "abcdefg"}) {
    std::string sep = Tiled(u, m);
    const char want = sep[m - 1];
    sep[m - 1] = u.size() == 1 ? 'b' : u[0] != want ? u[0] : u[u.find_first_not_of(want)];
    Add(out, "(" + u + ")*, last byte off", Tiled(u, size), sep);
  }
  if (m >= 3) {
    std::string sep = Tiled("abc", m);
    sep[m / 2] = sep[m / 2] == 'a' ? 'b' : 'a';
    Add(out, "(abc)*, middle byte off", Tiled("abc", size), sep);
  }
}

// A match after every piece, pieces of 0 to 64 letters.
void Dense(size_t m, size_t size, std::vector<TextCase> &out) {
  const std::string sep = DenseSep(m);
  for (size_t piece : {0u, 1u, 2u, 3u, 5u, 8u, 16u, 32u, 64u})
    out.push_back({"pieces of " + std::to_string(piece), DenseText(sep, piece, size), sep});
}

const TextFamily kFamilies[] = {
    {"floods", "floods of the filter pair, then long rests; floods and sparse regions by turns", false, Floods},
    {"near_miss_every_d", "a near miss every d starts, back to back at every wrong place", false, NearMissEveryD},
    {"two_way_after_flood", "a flood, then texts that drive Two-Way's long paths", false, TwoWayAfterFlood},
    {"against_ranks", "the rank table's rarest bytes common; random over the separator's own bytes", false,
     AgainstRanks},
    {"periodic", "periodic separators on periodic texts", false, Periodic},
    {"dense", "a match after every piece of 0 to 64 bytes", true, Dense},
};

}  // namespace

const TextFamily *TextFamilies(int *count) {
  *count = static_cast<int>(sizeof kFamilies / sizeof kFamilies[0]);
  return kFamilies;
}

RankPair RankTablePair(const std::string &sep) {
  const size_t m = sep.size();
  auto rank = [&](size_t i) { return kRank[static_cast<unsigned char>(sep[i])]; };
  size_t a = m - 1;  // the rarest, the last on ties
  for (size_t i = m - 1; i-- > 0;)
    if (rank(i) < rank(a)) a = i;
  if (m == 1) return {a, a};
  auto distance = [&](size_t i) { return i > a ? i - a : a - i; };
  size_t b = a == 0 ? 1 : 0;
  for (size_t i = 0; i < m; ++i)
    if (i != a && (rank(i) < rank(b) || (rank(i) == rank(b) && distance(i) > distance(b)))) b = i;
  return {a, b};
}

std::string DenseSep(size_t m) {
  if (m == 1) return ",";
  if (m == 2) return "\r\n";
  return Digits(m);
}

std::string DenseText(const std::string &sep, size_t piece, size_t size) {
  Rng rng{0xDE5E + piece};
  std::string text;
  text.reserve(size + piece + sep.size());
  while (text.size() + piece + sep.size() <= size) text += Letters(rng, piece) + sep;
  return text + Letters(rng, size - text.size());
}

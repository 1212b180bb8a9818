// The separator search against the plain left-to-right scan it must equal,
// on every path this processor has.
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "brantlecove.h"
#include "guardpage.h"
#include "rng.h"
#include "sepfinder.h"
#include "textfamilies.h"

namespace {

long PlainScan(const std::string &text, const std::string &sep) {
  for (size_t i = 0; i + sep.size() <= text.size(); ++i)
    if (text.compare(i, sep.size(), sep) == 0) return static_cast<long>(i);
  return -1;
}

// Every path the registry lists; AvailablePaths, those this processor runs.
std::vector<SepPath> AllPaths() {
  int count;
  const SepPathInfo *paths = SepPaths(&count);
  std::vector<SepPath> all;
  for (int i = 0; i < count; ++i) all.push_back(paths[i].path);
  return all;
}

const char *PathName(SepPath path) { return SepPathOf(path).name; }

// Tests that loop over Paths() say once which rows of the registry they
// leave out (the Avx2 row on a processor or OS without AVX2).
std::vector<SepPath> Paths() {
  static bool said = false;
  std::vector<SepPath> available;
  for (SepPath path : AllPaths()) {
    if (SepPathAvailable(path))
      available.push_back(path);
    else if (!said)
      std::printf("the %s path is not on this processor: its runs are skipped\n", PathName(path));
  }
  said = true;
  return available;
}

}  // namespace

// Beside the enum, where GoogleTest looks for it.
void PrintTo(SepPath path, std::ostream *os) { *os << PathName(path); }

namespace {

// A path whose pair filter (where it has one) starts on the bytes at the
// chosen offsets instead of the two rarest, so that a test can flood the
// filter whatever the byte ranks. Paths without a pair filter ignore them.
void PrepareSepFiltered(SepFinder *finder, const unsigned char *sep, int32_t len, int32_t first, int32_t second,
                        SepPath path) {
  ASSERT_TRUE(first >= 0 && first < len && second >= 0 && second < len && first != second);
  PrepareSepOn(finder, sep, len, path);
  finder->rare_first = first;
  finder->rare_second = second;
  finder->pair_final = true;
}

long SearchAt(const unsigned char *text, size_t text_len, const std::string &sep, SepPath path) {
  std::vector<unsigned char> s(sep.begin(), sep.end());  // exact size, so a read past it shows under ASan
  SepFinder finder;
  PrepareSepOn(&finder, s.data(), static_cast<int32_t>(s.size()), path);
  const unsigned char *found = FindSep(finder, text, static_cast<int32_t>(text_len));
  return found == nullptr ? -1 : static_cast<long>(found - text);
}

long Search(const std::string &text, const std::string &sep, SepPath path) {
  std::vector<unsigned char> t(text.begin(), text.end());  // exact size, as above
  return SearchAt(t.data(), t.size(), sep, path);
}

// Every text of up to 7 bytes and separator of up to 5 over three bytes
// chosen to mislead: 0x00 and 0x80 share a skip-table hash, and 0x80 and
// 0x01 sit where a word-wise zero-byte test could carry wrongly.
TEST(FindSep, MatchesThePlainScanExhaustively) {
  const char alphabet[] = {'\0', '\x80', '\x01'};
  auto all = [&](size_t max) {
    std::vector<std::string> out{""};
    for (size_t i = 0; i < out.size(); ++i)
      if (out[i].size() < max)
        for (char c : alphabet) out.push_back(out[i] + c);
    return out;
  };
  std::vector<std::string> texts = all(7), seps = all(5);
  for (SepPath path : Paths()) {
    for (const std::string &sep : seps) {
      if (sep.empty()) continue;
      for (const std::string &text : texts)
        ASSERT_EQ(Search(text, sep, path), PlainScan(text, sep)) << PathName(path) << ", " << text.size();
    }
  }
}

// Copies of one text at each start alignment from a 16-byte boundary (or
// a 32-byte one, for the 32-byte vectors' aligned steps), each in a block
// of exactly its own size, so that a read past the end shows under ASan
// (and any load outside the text, before it too, in a checked build).
class AlignedCopies {
 public:
  explicit AlignedCopies(size_t len, size_t alignments = 16) : len_(len), alignments_(alignments) {
    for (size_t o = 0; o < alignments_; ++o)
      blocks_[o] = static_cast<unsigned char *>(::operator new(o + len, std::align_val_t{alignments_}));
  }
  ~AlignedCopies() {
    for (size_t o = 0; o < alignments_; ++o) ::operator delete(blocks_[o], std::align_val_t{alignments_});
  }
  AlignedCopies(const AlignedCopies &) = delete;
  AlignedCopies &operator=(const AlignedCopies &) = delete;
  // The text at offset o, the bytes before it the separator's, so that a
  // stray read before the text would find a match there.
  const unsigned char *Place(const std::string &text, size_t o, unsigned char before) {
    std::memset(blocks_[o], before, o);
    std::memcpy(blocks_[o] + o, text.data(), len_);
    return blocks_[o] + o;
  }

 private:
  size_t len_, alignments_;
  unsigned char *blocks_[32];
};

// Text lengths: every one to 96, where the head, the steps and the tail
// meet, then every third to 300, where each step runs many times.
std::vector<size_t> TextLengths() {
  std::vector<size_t> lens;
  for (size_t len = 0; len <= 300; len += len < 96 ? 1 : 3) lens.push_back(len);
  return lens;
}

// Match places in a text of len bytes: every one up to 96 bytes; in longer
// texts the first and last 24 and every sixteenth between.
std::vector<long> MatchPlaces(size_t len, size_t m) {
  std::vector<long> at{-1};
  const long last = static_cast<long>(len) - static_cast<long>(m);
  for (long i = 0; i <= last; ++i)
    if (len <= 96 || i < 24 || last - i < 24 || i % 16 == 0) at.push_back(i);
  return at;
}

// The near misses' wrong byte: the first, a middle and the last.
std::vector<size_t> WrongBytes(size_t m) {
  std::vector<size_t> wrong{0};
  if (m > 2) wrong.push_back(m / 2);
  if (m > 1) wrong.push_back(m - 1);
  return wrong;
}

struct SepLengths {
  size_t from, to;
};

// How GoogleTest names a shard's parameters in its output.
void PrintTo(const SepLengths &seps, std::ostream *os) { *os << seps.from << " to " << seps.to << " bytes"; }

class FindSepOnPath : public ::testing::TestWithParam<std::tuple<SepPath, SepLengths>> {};

// A separator of m bytes with its ends '#' and letters between, and the
// finder for it that filters on its ends: on a text of '#' every start
// passes the filter, and the SSE2 path hands over at every place it can,
// whatever the byte ranks. The letters start again after z, so that a
// SepMax past 26 still gets separators of its full length.
std::string Bookends(size_t m) {
  std::string sep;
  for (size_t i = 0; i < m; ++i) sep += static_cast<char>('a' + i % 26);
  sep.front() = sep.back() = '#';
  return sep;
}

// Each filler with the separator at each match place, or nowhere, at every
// alignment, against the plain scan; the number of texts.
long CheckFillers(const SepFinder &finder, const std::string &sep, const std::vector<std::string> &fillers,
                  SepPath path, size_t alignments = 16) {
  long texts = 0;
  const size_t m = sep.size();
  for (const std::string &filler : fillers) {
    const size_t len = filler.size();
    AlignedCopies copies(len, alignments);
    std::string text;
    for (long at : MatchPlaces(len, m)) {
      text = filler;
      if (at >= 0) text.replace(static_cast<size_t>(at), m, sep);
      const long want = PlainScan(text, sep);
      for (size_t o = 0; o < alignments; ++o) {
        const unsigned char *t = copies.Place(text, o, static_cast<unsigned char>(sep[0]));
        const unsigned char *found = FindSep(finder, t, static_cast<int32_t>(len));
        const long got = found == nullptr ? -1 : static_cast<long>(found - t);
        if (got != want) {
          ADD_FAILURE() << PathName(path) << ": sep " << sep << ", alignment " << o << ", text " << text << ": found at "
                        << got << ", want " << want;
          return texts;
        }
      }
      ++texts;
    }
  }
  return texts;
}

// Every separator length to SepMax; text lengths to 300 with every place of
// the one match (or a spread of them), or none. The fillers: a plain one;
// near misses, copies of the separator with one byte wrong, which pass any
// filter on other bytes; and, for a separator with '#' at both ends, a
// flood of '#'. Each text is searched at all 16 start alignments.
TEST_P(FindSepOnPath, EveryLengthMatchPositionAndAlignment) {
  const SepPath path = std::get<0>(GetParam());
  const SepLengths seps = std::get<1>(GetParam());
  if (!SepPathAvailable(path)) GTEST_SKIP() << "no such path on this processor";
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
  long cases = 0;
  for (size_t m = seps.from; m <= seps.to; ++m) {
    struct Kind {
      std::string sep;
      bool flood;
    };
    std::vector<Kind> kinds{{alphabet.substr(m % 5, m), false}};
    if (m >= 2) kinds.push_back({Bookends(m), true});
    for (const Kind &kind : kinds) {
      const std::string &sep = kind.sep;
      const auto *sep_bytes = reinterpret_cast<const unsigned char *>(sep.data());
      SepFinder finder;
      if (kind.flood)
        PrepareSepFiltered(&finder, sep_bytes, static_cast<int32_t>(m), 0, static_cast<int32_t>(m) - 1, path);
      else
        PrepareSepOn(&finder, sep_bytes, static_cast<int32_t>(m), path);
      for (size_t wrong : kind.flood ? std::vector<size_t>{} : WrongBytes(m)) {
        std::string miss = sep;
        miss[wrong] = '#';
        for (size_t len : TextLengths()) {
          std::string misses;
          while (misses.size() < len) misses += miss;
          misses.resize(len);
          cases += CheckFillers(finder, sep, {std::string(len, '.'), misses}, path);
        }
      }
      if (kind.flood)
        for (size_t len : TextLengths()) cases += CheckFillers(finder, sep, {std::string(len, '#')}, path);
    }
  }
  std::printf("%s path, separators of %zu to %zu bytes: %ld cases, each at 16 start alignments\n", PathName(path),
              seps.from, seps.to, cases);
}

// The 32-byte vectors' steps begin at the first 32-byte boundary past the
// text's first block: a text starting 1 to 31 bytes before one, on a few
// separator lengths, plain and flooded, against the plain scan. Texts to
// 160 bytes: the first block, an aligned step and the last block's overlap.
TEST(FindSep, EveryStartAlignmentFromA32ByteBoundary) {
  for (SepPath path : Paths()) {
    for (size_t m : {1u, 2u, 3u, 8u, 23u}) {
      const std::string sep = m == 1 ? std::string("#") : Bookends(m);
      const auto *sep_bytes = reinterpret_cast<const unsigned char *>(sep.data());
      SepFinder finder;
      PrepareSepOn(&finder, sep_bytes, static_cast<int32_t>(m), path);
      for (size_t len = 0; len <= 160; ++len) {
        std::string miss = sep;
        miss.back() = 'x';
        std::string misses;
        while (misses.size() < len) misses += miss;
        misses.resize(len);
        CheckFillers(finder, sep, {std::string(len, '.'), misses, std::string(len, '#')}, path, 32);
        if (HasFailure()) return;
      }
    }
  }
}

// Search cases, each kept for what it caught or aims at. Every one runs on
// every path from every start, against the plain scan.
struct SearchCase {
  const char *why;
  std::string text, sep;
};

std::string Repeated(const std::string &unit, size_t at_least) {
  std::string text;
  while (text.size() < at_least) text += unit;
  return text;
}

// n bytes drawn from the alphabet, the same on every platform.
std::string RandomOver(const std::string &alphabet, size_t n, uint64_t seed) {
  Rng rng{seed};
  std::string text(n, alphabet[0]);
  for (char &c : text) c = alphabet[rng.Below(static_cast<uint32_t>(alphabet.size()))];
  return text;
}

// Pieces between 3-byte separators whose matches lie just inside, at and
// just past each reach of the vector lean walk's steps of 64 starts, which
// hand a walk to the scan and take it back at every such distance: six
// steps, 384 starts, of which a candidate within 320 of the last match's
// end keeps the walk on them.
std::string NearReach() {
  std::string text;
  for (size_t piece : {1, 60, 61, 62, 63, 64, 65, 124, 125, 126, 127, 128, 189, 190, 191, 192, 193, 250, 251, 252, 253,
                       254, 255, 256, 257, 300, 2, 520, 314, 315, 316, 317, 318, 319, 320, 321, 378, 379, 380, 381,
                       382, 383, 384, 385, 3, 700})
    text += std::string(piece, 'q') + "9q7";
  return text;
}

// Both filter bytes busy, then matches 2 to 49 starts apart in the same
// busy text: each scan after a match starts on both bytes.
std::string BusyMatches() {
  std::string text = Repeated("xbax", 400);
  for (size_t gap = 0; gap <= 47; ++gap) text += "ab" + Repeated("xbax", gap);
  return text;
}

std::string DenseSeps() {
  const std::string sep = "12345678901234567890123";
  std::string text = sep + sep + sep;
  for (size_t piece = 1; piece <= 30; ++piece) text += std::string(piece, '1') + sep;
  return text;
}

// The separator, then least to most bytes before the next, each distance
// once. From 0 to 80: the next match in each of the words after the last,
// then past them, where a scan begins; 0 to 70 for one byte: many in one
// vector block, a walk stopping at any of them, the block after the last
// in every place; 140 to 180: past the words after the last that the walks
// test on the pair and the rarer byte's words tested in line, into the
// scan that takes over from those. The text grows in place (GCC 12 warns
// falsely of overlap on a string built from a literal and a temporary).
std::string MatchesApart(const std::string &sep, size_t least, size_t most) {
  std::string text;
  for (size_t gap = least; gap <= most; ++gap) text.append(sep).append(gap, '.');
  return text;
}

// A lone first byte of the separator "#ab#" past a quiet stretch, then
// its match 0 to 40 bytes on, "#..#" a false candidate on the way: the
// first match's block of starts from that byte, and the first start past
// it, at every distance.
std::string LoneRareBytes() {
  std::string text;
  for (size_t gap = 0; gap <= 40; ++gap) text += std::string(40, '.') + "#." + std::string(gap, '.') + "#ab#";
  return text;
}

// Matches 0 to 100 bytes apart, each byte of "ab" once in 16 bytes
// between them: a walk that finds candidates on one of them meets it in
// about one word in two (on 64-bit) without a candidate.
std::string HalfBusyMatches() {
  const std::string unit = "a" + std::string(7, '.') + "b" + std::string(7, '.');
  std::string text;
  for (size_t gap = 0; gap <= 100; ++gap) text += "ab" + Repeated(unit, gap).substr(0, gap);
  return text;
}

// Each of the separator's bytes in every block of eight words, never two
// at a distance the separator has them, matches after gaps of 0 to 40
// bytes; then the ends' bytes once in about 40 bytes each. The word-wise
// lone byte's marked blocks take the pair's test, a candidate in any word
// of one, and the scan gives up on the byte past its budget of marked
// blocks with the next block's candidate its own.
std::string LoneBlocks() {
  const std::string busy = "Q...1...2...3...4...Z...", sparse = "Q" + std::string(19, '.') + "Z" + std::string(18, '.');
  std::string text = Repeated(busy, 3000);
  for (size_t gap = 0; gap <= 40; ++gap) text += Repeated(busy, gap).substr(0, gap) + "Q1234Z";
  text += Repeated(sparse, 1600);
  for (size_t gap = 0; gap <= 320; gap += 24) text += Repeated(sparse, gap).substr(0, gap) + "Q1234Z";
  return text + Repeated(busy, 3000) + "Q1234Z";
}

const std::vector<SearchCase> &SearchCases() {
  static const std::vector<SearchCase> cases = {
      {"overlapping matches: the leftmost wins", "aaaaa", "aa"},
      {"the text ends in the separator's first part", "xxabcab", "abc"},
      {"a separator longer than the text", "ab", "abc"},
      {"NUL and high bytes", std::string("\0\x80\xFF\0\x80\xFF\x01", 7), std::string("\x80\xFF\x01", 3)},
      {"a flood of filter candidates once let a second filter pass start a third",
       Repeated("bb,b,", 4096) + "bbbbbb,", "bbbbbb,"},
      {"near misses of a 23-digit separator, its last byte wrong",
       Repeated("1234567890123456789012X", 2300) + "12345678901234567890123", "12345678901234567890123"},
      {"a periodic separator on a periodic text", Repeated("ab", 2048) + "ababababababababa", "abababababababa"},
      {"back-to-back matches: each walk resumes just past the last", "\r\n\r\n\r\nx\r\n\r", "\r\n"},
      {"a 23-byte separator back to back, then pieces of 1 to 30 bytes", DenseSeps(), "12345678901234567890123"},
      {"a burst of near misses that no new pair avoids, then a text the skip steps through one byte at a time",
       Repeated("0123e#6", 1024) + std::string(3000, 'e') + "0123ee6", "0123ee6"},
      {"the rank table's pair every third start, the separator's last byte absent: a new pair from the text",
       Repeated("qxa", 3000) + "qxqxe", "qxe"},
      {"the lean walk hands over after its ninth miss, the match at the very next start",
       Repeated("axb", 8 * 3) + "aabb", "abb"},
      {"a run of one byte, a separator of two of it: each match drops the candidates it overlaps",
       std::string(300, 'a'), "aa"},
      {"a 1-byte separator after a long quiet stretch: FindByte's two steps a branch, the match at every distance",
       std::string(700, 'x') + "," + std::string(80, 'x'), ","},
      {"matches 64 to 259 starts apart: the lean walk's steps and the scan take turns at each reach", NearReach(),
       "9q7"},
      {"a 100-byte separator back to back: a walk steps over all 64 starts a match covers",
       Repeated(std::string(99, 'q') + "z", 800), std::string(99, 'q') + "z"},
      {"the word-wise scan's first filter byte in every word, never a candidate: both bytes from the next word on",
       Repeated("xbax", 400) + "ab", "ab"},
      {"a 23-byte separator past 4 KiB of plain text, where a long separator's lean walk would hand over to the skip",
       std::string(4100, '.') + "12345678901234567890123" + std::string(40, '.'), "12345678901234567890123"},
      {"a 31-byte separator, longer than the host passes: past the lean walk's first starts the portable path skips, "
       "then its skip floods and hands over to the pair filter",
       Repeated("ababc", 6000) + Repeated("ab", 30) + "c", Repeated("ab", 30) + "c"},
      {"a periodic text on which every pair of the separator passes a start in three: all three bytes filter",
       Repeated("aab", 2000) + "aaa", "aaa"},
      {"the same, two bytes after the match: the word-wise wide scan's last word holds it below its top lane",
       Repeated("aab", 2000) + "aaabb", "aaa"},
      {"the same, then a quiet run: the word-wise wide scan hands it to its pair's quiet scan and takes back the "
       "word that scan stops at, the match at every distance",
       Repeated("aab", 2000) + std::string(300, 'x') + "aaa" + "xx", "aaa"},
      {"random over the separator's own two bytes: up to eight offsets filter together, to the last block",
       RandomOver("ab", 2000, 28) + "abbabaabbbabaababbbaaba", "abbabaabbbabaababbbaaba"},
      {"random over the separator's own four bytes, more of it than the bytes seen at a flood show: the wide "
       "filter widens by the bytes' counts, to the last block",
       RandomOver("abcd", 3000, 44) + "dcabbadcabcdacbdbcadbca" + "ab", "dcabbadcabcdacbdbcadbca"},
      {"23 digits back to back, wrong at 11: only the failing byte with a '1' ten away avoids the near misses",
       Repeated("01234567890#23456789012", 2000) + "01234567890123456789012", "01234567890123456789012"},
      {"high bytes around an ASCII separator: the word-wise quiet test's false alarms, in every block, until the "
       "scan takes the exact test alone",
       Repeated("\xC3\xA9t", 900) + "," + Repeated("\xC3\xA9", 40), ","},
      {"a high-byte separator in ASCII text: every block of the quiet test alarms, the pair's too",
       Repeated("ab.", 900) + "\xC2\xB6" + Repeated("ab.", 20), "\xC2\xB6"},
      {"both filter bytes in every word past the word-wise scan's first span on both, the match at every distance",
       Repeated("xbax", 4400) + "ab", "ab"},
      {"both filter bytes busy, then matches close together: the word-wise scan stays on both from each to the next",
       BusyMatches(), "ab"},
      {"both filter bytes busy, then neither: the word-wise scan goes back to one byte, the match at every distance",
       Repeated("xbax", 4400) + std::string(2200, '.') + "ab" + std::string(30, '.'), "ab"},
      {"random over the separator's own three bytes, then a plain stretch longer than a span of the word-wise wide "
       "scan's three-offset test: its lead pair alone finds the match just past the span",
       RandomOver("acg", 6000, 61) + std::string(4246, '.') + "aaaacacaggcc" + ".", "aaaacacaggcc"},
      {"the same with a match inside, then a plain stretch longer than the lead pair's calm: the pair first again",
       RandomOver("acg", 6000, 61) + "aaaacacaggcc" + RandomOver("acg", 300, 62) + std::string(3000, '.') +
           "aaaacacaggcc" + "..",
       "aaaacacaggcc"},
      {"the first filter byte in every word, then the second seldom: the word-wise scan goes back to the second "
       "alone at its first quiet block, the match just past it, then keeps to it from one candidate to the next",
       Repeated("zzzze", 5000) + std::string(100, 'z') + "z1234e" + Repeated(std::string(299, 'z') + "e", 1500) +
           "z1234e",
       "z1234e"},
      {"one byte's matches at every distance from the last: the words after it one by one, then the scan",
       MatchesApart(",", 0, 80), ","},
      {"a pair's matches at every distance from the last: the words after it one by one, then the scan",
       MatchesApart("ab", 0, 80), "ab"},
      {"a first match past a lone rarest byte: its block of starts, then the scan from the next block",
       LoneRareBytes(), "#ab#"},
      {"the rarest byte at both ends of the separator: the start that puts its first copy on the byte found, taken "
       "where no start before it can match, never past the last start (the first match one start before that "
       "holds, at 16 and 32 bytes from the text's start)",
       std::string(34, '.') + "#ab#ab#" + std::string(40, '.') + "#ab", "#ab#"},
      {"one byte's matches far apart: past the words after the last, the words tested in line, then the scan",
       MatchesApart(",", 140, 180), ","},
      {"one byte's matches 0 to 70 bytes apart: several taken from one block's mask, a walk stopping among them",
       MatchesApart(",", 0, 70), ","},
      {"a pair's matches far apart: past the words after the last, the rarer byte's words tested in line, then "
       "the scan",
       MatchesApart("ab", 140, 180), "ab"},
      {"the rarer filter byte in about one word in two without a candidate, matches between at every distance: the "
       "lean walk gives up on the rarer byte, and the pair's scan goes on from there",
       HalfBusyMatches(), "ab"},
      {"every filter byte in every block of words without a candidate, then one byte in about forty, matches "
       "between: each block the lone byte marks takes the pair's test, until the lone byte gives up",
       LoneBlocks(), "Q1234Z"},
  };
  return cases;
}

// The walk from every start: how many separators it counts, and where it
// ends when it skips 1, 2, all but one and all of them, against the plain
// scan. next[f] is the leftmost match from f on; count[f] the matches
// walked from f; end[f] where that walk ends.
void CheckWalks(const SearchCase &c, SepPath path) {
  const std::vector<unsigned char> t(c.text.begin(), c.text.end()), s(c.sep.begin(), c.sep.end());
  const long n = static_cast<long>(t.size()), m = static_cast<long>(s.size());
  std::vector<long> next(static_cast<size_t>(n) + 1, -1), count(static_cast<size_t>(n) + 1, 0), end(static_cast<size_t>(n) + 1);
  auto at = [](std::vector<long> &v, long i) -> long & { return v[static_cast<size_t>(i)]; };
  at(end, n) = n;
  for (long f = n - 1; f >= 0; --f) {
    at(next, f) = f + m <= n && std::memcmp(t.data() + f, s.data(), static_cast<size_t>(m)) == 0 ? f : at(next, f + 1);
    at(end, f) = f;
    if (at(next, f) >= 0) {
      const long after = at(next, f) + m;
      at(count, f) = 1 + at(count, after);
      at(end, f) = at(count, after) == 0 ? after : at(end, after);
    }
  }
  SepFinder finder;
  PrepareSepOn(&finder, s.data(), static_cast<int32_t>(m), path);
  for (long f = 0; f <= n; ++f) {
    const unsigned char *from = t.data() + f;
    const int32_t len = static_cast<int32_t>(n - f);
    ASSERT_EQ(CountSeps(finder, from, len), at(count, f)) << c.why << ", " << PathName(path) << " path, from " << f;
    const long all = at(count, f);
    const long first_end = all >= 1 ? at(next, f) + m : f;
    const long second_end = all >= 2 ? at(next, first_end) + m : first_end;
    struct Skip {
      long n, skipped, end;
    };
    const Skip skips[] = {{0, 0, f}, {1, all < 1 ? all : 1, first_end}, {2, all < 2 ? all : 2, second_end},
                          {all, all, at(end, f)}, {all + 1, all, at(end, f)}};
    for (const Skip &k : skips) {
      const unsigned char *after = nullptr;
      const int64_t skipped = SkipSeps(finder, from, len, k.n, &after);
      ASSERT_EQ(skipped, k.skipped) << c.why << ", " << PathName(path) << " path, from " << f << ", skipping " << k.n;
      ASSERT_EQ(after - t.data(), k.end) << c.why << ", " << PathName(path) << " path, from " << f << ", skipping " << k.n;
    }
  }
}

TEST(FindSep, EveryTableCaseOnEveryPathFromEveryStart) {
  for (const SearchCase &c : SearchCases())
    for (SepPath path : Paths())
      for (size_t from = 0; from <= c.text.size(); ++from) {
        const std::string rest = c.text.substr(from);
        ASSERT_EQ(Search(rest, c.sep, path), PlainScan(rest, c.sep))
            << c.why << ", " << PathName(path) << " path, from " << from;
      }
}

TEST(SkipSeps, EveryTableCaseOnEveryPathFromEveryStart) {
  for (const SearchCase &c : SearchCases())
    for (SepPath path : Paths()) CheckWalks(c, path);
}

// The library's own choice: the fastest path this processor runs, which is
// the last available row of the registry.
TEST(FindSep, PrepareSepTakesTheFastestAvailablePath) {
  const unsigned char sep[] = ",";
  SepFinder finder;
  PrepareSep(&finder, sep, 1);
  EXPECT_EQ(finder.path, Paths().back());
}

// Shards, so that the cases run in parallel.
INSTANTIATE_TEST_SUITE_P(Paths, FindSepOnPath,
                         ::testing::Combine(::testing::ValuesIn(AllPaths()),
                                            ::testing::Values(SepLengths{1, 3}, SepLengths{4, 8}, SepLengths{9, 15},
                                                              SepLengths{16, SepMax})),
                         [](const ::testing::TestParamInfo<std::tuple<SepPath, SepLengths>> &param) {
                           const SepLengths seps = std::get<1>(param.param);
                           return std::string(PathName(std::get<0>(param.param))) + "_Seps" +
                                  std::to_string(seps.from) + "to" + std::to_string(seps.to);
                         });

// Texts that end on the last byte of a page or start on the first, with
// nothing readable beyond.
TEST(FindSep, NeverReadsOutsideTheText) {
  GuardedPage g = MapGuardedPage();
  for (SepPath path : Paths()) {
    for (size_t m : {1u, 2u, 3u, 4u, 5u, 9u, 16u, 17u, 23u}) {
      std::string sep(m, 's');
      sep.back() = 'e';
      for (size_t len = 0; len <= 300; ++len) {
        for (bool match : {false, true}) {
          std::string text(len, 's');  // every start a candidate on some filter bytes
          if (match && len >= m) text.replace(len - m, m, sep);
          long want = PlainScan(text, sep);
          unsigned char *at_end = g.page + g.size - len;
          if (len > 0) std::memcpy(at_end, text.data(), len);
          ASSERT_EQ(SearchAt(at_end, len, sep, path), want) << PathName(path) << ", page end, " << m << "/" << len;
          if (len > 0) std::memcpy(g.page, text.data(), len);
          ASSERT_EQ(SearchAt(g.page, len, sep, path), want) << PathName(path) << ", page start, " << m << "/" << len;
        }
      }
    }
  }
  UnmapGuardedPage(g);
}

TEST(FindSep, MatchesThePlainScanOnLongAndAdversarialInputs) {
  for (SepPath path : Paths()) {
    SCOPED_TRACE(PathName(path));
    uint64_t state = 1;
    auto next = [&] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<size_t>(state >> 33);
    };
    for (int round = 0; round < 3000; ++round) {
      size_t sep_len = 1 + next() % (round % 2 ? SepMax : 300), text_len = next() % 2000;
      const char *alphabet = round % 3 == 0 ? "ab" : round % 3 == 1 ? "aaaab" : "\x00\x01\x21\x7F\x80\xFF";
      size_t n = round % 3 == 2 ? 6 : std::strlen(alphabet);
      std::string sep, text;
      for (size_t i = 0; i < sep_len; ++i) sep += alphabet[next() % n];
      for (size_t i = 0; i < text_len; ++i) text += alphabet[next() % n];
      if (round % 4 == 0 && text_len > sep_len) text.replace(text_len - sep_len, sep_len, sep);  // match at the end
      ASSERT_EQ(Search(text, sep, path), PlainScan(text, sep)) << "round " << round;
    }
    const std::string a(5000, 'a');
    const size_t half = SepMax / 2;
    for (const std::string &sep : {std::string(SepMax - 1, 'a') + "b", "b" + std::string(SepMax - 1, 'a'),
                                   std::string(half, 'a') + "b" + std::string(SepMax - half - 1, 'a'),
                                   std::string(SepMax, 'a')})
      EXPECT_EQ(Search(a, sep, path), PlainScan(a, sep));
  }
}

std::string Tiled(const std::string &tile, size_t size) {
  std::string s;
  while (s.size() < size) s += tile;
  s.resize(size);
  return s;
}

std::string Digits(size_t m) {
  std::string s;
  for (size_t i = 0; i < m; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// Non-overlapping occurrences, leftmost first, by the plain scan.
int64_t PlainCount(const std::string &text, const std::string &sep) {
  int64_t n = 0;
  for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at + sep.size())) ++n;
  return n;
}

// The adversarial families the benchmarks time (testsupport/textfamilies.h),
// shorter: long enough that a flood makes a filter rest and re-arm several
// times over. Each text is searched as made, with the match moved to a
// spread of places, and with none.
TEST(FindSep, MatchesThePlainScanOnTheAdversarialFamilies) {
  int families;
  const TextFamily *family = TextFamilies(&families);
  for (SepPath path : Paths()) {
    long texts = 0;
    for (int f = 0; f < families; ++f) {
      for (size_t m = 1; m <= SepMax; ++m) {
        std::vector<TextCase> cases;
        family[f].make(m, 20000, cases);
        for (const TextCase &c : cases) {
          const size_t len = c.text.size();
          std::vector<long> places{-2, -1, 0, static_cast<long>(len - m)};
          for (long at = 4000; at + static_cast<long>(m) <= static_cast<long>(len); at += 1999) places.push_back(at);
          for (long at : places) {
            std::string text = c.text;
            if (at == -1) text.replace(len - m, m, Tiled("\xFE", m));  // no match
            if (at >= 0) text.replace(static_cast<size_t>(at), m, c.sep);
            const size_t want = text.find(c.sep);  // the plain scan's answer, quicker in a sanitizer build
            ASSERT_EQ(Search(text, c.sep, path), want == std::string::npos ? -1 : static_cast<long>(want))
                << PathName(path) << ", " << family[f].name << ", " << c.variant << ", separator of " << m
                << ", placed at " << at;
            ++texts;
          }
        }
      }
    }
    std::printf("%s path: %ld texts of 20000 bytes from the adversarial families\n", PathName(path), texts);
  }
}

// CountSeps walks every family's text, the dense ones above all, to the
// plain scan's count of non-overlapping matches.
TEST(CountSeps, CountsAsThePlainScanOnTheAdversarialFamilies) {
  int families;
  const TextFamily *family = TextFamilies(&families);
  for (SepPath path : Paths()) {
    for (int f = 0; f < families; ++f) {
      for (size_t m = 1; m <= SepMax; ++m) {
        std::vector<TextCase> cases;
        family[f].make(m, 20000, cases);
        for (const TextCase &c : cases) {
          std::vector<unsigned char> t(c.text.begin(), c.text.end()), s(c.sep.begin(), c.sep.end());
          SepFinder finder;
          PrepareSepOn(&finder, s.data(), static_cast<int32_t>(s.size()), path);
          ASSERT_EQ(CountSeps(finder, t.data(), static_cast<int32_t>(t.size())), PlainCount(c.text, c.sep))
              << PathName(path) << ", " << family[f].name << ", " << c.variant << ", separator of " << m;
        }
      }
    }
  }
}

TEST(FindSep, FindsTheMatchWhereverTheFilterRestsOrIsTriedAgain) {
  for (SepPath path : Paths()) {
    for (size_t m : {4u, 8u, 16u, 23u}) {
      const std::string sep = Digits(m);
      for (size_t wrong : {size_t{0}, m / 2}) {
        std::string tile = sep;
        tile[wrong] = '#';
        const std::string filler = Tiled(tile, 3000);
        for (size_t at = 0; at + m <= filler.size(); ++at) {
          std::string text = filler;
          text.replace(at, m, sep);
          const size_t want = text.find(sep);
          ASSERT_EQ(Search(text, sep, path), static_cast<long>(want))
              << PathName(path) << ", separator of " << m << ", wrong byte " << wrong << ", match at " << at;
        }
      }
    }
  }
}

// A burst of near misses that no other pair avoids, so that the filter
// rests, then a text the portable skip steps through one byte at a time:
// the match at every start finds where each rest ends. (When the SSE2
// path rested its filter on the skip, a skip that claimed one start too
// many at a rest's end missed the match at 413 of the 5-byte text.)
TEST(FindSep, FindsTheMatchWhereARestEnds) {
  for (SepPath path : Paths()) {
    for (size_t m : {4u, 5u, 7u}) {
      std::string sep = Digits(m);
      sep[m - 3] = sep[m - 2] = 'e';
      std::string miss = sep;
      miss[m - 2] = '#';
      const std::string burst = Tiled(miss, 1024 / m * m), filler = burst + std::string(9000, 'e');
      for (size_t at = 0; at + m <= filler.size(); ++at) {
        std::string text = filler;
        text.replace(at, m, sep);
        ASSERT_EQ(Search(text, sep, path), static_cast<long>(at))
            << PathName(path) << ", separator of " << m << ", match at " << at;
      }
    }
  }
}

// Near misses on the very bytes a pair filter looks at, chosen here:
// every start passes it, so the search must pick another pair or rest the
// filter, and still find the match at the end.
TEST(FindSep, FilterFloodHandsOverAndStillFindsTheMatch) {
  struct Flood {
    size_t m;
    int32_t first, second;  // the filter bytes
    size_t wrong;           // the near misses' wrong byte
  };
  // Filters on both ends, and pairs inside the separator, whose near
  // misses a pair picked from the text avoids.
  const Flood floods[] = {{3, 0, 2, 1}, {5, 0, 4, 1}, {9, 0, 8, 1}, {SepMax, 0, SepMax - 1, 1},
                          {5, 1, 2, 3}, {9, 6, 7, 3}, {SepMax, 10, 11, 5}};
  for (SepPath path : Paths()) {
  for (const Flood &f : floods) {
    const size_t m = f.m;
    std::string sep;
    for (size_t i = 0; i < m; ++i) sep += static_cast<char>('A' + i);
    SepFinder finder;
    PrepareSepFiltered(&finder, reinterpret_cast<const unsigned char *>(sep.data()), static_cast<int32_t>(m), f.first,
                       f.second, path);
    // The separator repeated with one byte wrong, so that the filter bytes
    // line up every m starts.
    std::string miss = sep;
    miss[f.wrong] = '#';
    std::string text;
    while (text.size() < 8192) text += miss;
    for (const std::string &tail : {sep, std::string()}) {
      std::string t = text + tail;
      std::vector<unsigned char> bytes(t.begin(), t.end());
      const unsigned char *found = FindSep(finder, bytes.data(), static_cast<int32_t>(bytes.size()));
      EXPECT_EQ(found == nullptr ? -1 : found - bytes.data(), PlainScan(t, sep)) << PathName(path) << ", " << m;
    }
  }
  }
}

// The filter floods exactly at the last start, so what takes over is
// handed fewer bytes than the separator; it must not read them. The text
// ends on a page's last byte, which also aligns the first filter byte's
// loads.
TEST(FindSep, FilterFloodAtTheLastStartReadsNothingMore) {
  GuardedPage g = MapGuardedPage();
  for (SepPath path : Paths())
  for (size_t m : {3u, 4u, 9u}) {
    std::string sep(m, 'e');
    sep.front() = sep.back() = '#';
    SepFinder finder;
    PrepareSepFiltered(&finder, reinterpret_cast<const unsigned char *>(sep.data()), static_cast<int32_t>(m), 0,
                       static_cast<int32_t>(m) - 1, path);
    // Starts 0..15 all pass the filter and fail; then one more, the last start.
    std::string text = std::string(15 + m, '#') + std::string(16, 'x');
    text[31] = text[30 + m] = '#';
    unsigned char *at = g.page + g.size - text.size();
    std::memcpy(at, text.data(), text.size());
    const unsigned char *found = FindSep(finder, at, static_cast<int32_t>(text.size()));
    EXPECT_EQ(found == nullptr ? -1 : found - at, PlainScan(text, sep)) << PathName(path) << ", " << m;
  }
  UnmapGuardedPage(g);
}

// The filter's window of misses fills exactly at the last start, so the
// pair is picked again from bytes that end with the text, on a page's last
// byte: neither the tally of where the misses fail nor the trial of pairs
// may read past them. Starts 0..lead-1 pass the filter and fail, then the
// last start; for one lead of those tried, the miss there fills a window
// (the lean walk takes the first few, the full walk's window the rest).
TEST(FindSep, FilterRepickAtTheLastStartReadsNothingMore) {
  GuardedPage g = MapGuardedPage();
  for (SepPath path : Paths())
  for (size_t m : {3u, 4u, 9u})
  for (size_t lead = 8; lead <= 96; ++lead) {
    std::string sep(m, 'e');
    sep.front() = sep.back() = '#';
    SepFinder finder;
    PrepareSepFiltered(&finder, reinterpret_cast<const unsigned char *>(sep.data()), static_cast<int32_t>(m), 0,
                       static_cast<int32_t>(m) - 1, path);
    std::string text = std::string(lead - 1 + m, '#') + std::string(32 + m, 'x');
    text.replace(text.size() - m, m, m, '#');  // a miss, with the filter's first byte where a next start would be
    unsigned char *at = g.page + g.size - text.size();
    std::memcpy(at, text.data(), text.size());
    const unsigned char *found = FindSep(finder, at, static_cast<int32_t>(text.size()));
    EXPECT_EQ(found == nullptr ? -1 : found - at, PlainScan(text, sep)) << PathName(path) << ", " << m << ", lead " << lead;
  }
  UnmapGuardedPage(g);
}

}  // namespace

// The separator search against the plain left-to-right scan it must equal,
// on every path this processor has.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "guardpage.h"
#include "sepfinder.h"

namespace {

long PlainScan(const std::string &text, const std::string &sep) {
  for (size_t i = 0; i + sep.size() <= text.size(); ++i)
    if (text.compare(i, sep.size(), sep) == 0) return static_cast<long>(i);
  return -1;
}

std::vector<SepPath> Paths() {
  std::vector<SepPath> paths{SepPath::Portable};
  if (SepPathAvailable(SepPath::Sse2)) paths.push_back(SepPath::Sse2);
  return paths;
}

const char *PathName(SepPath path) { return path == SepPath::Sse2 ? "SSE2" : "portable"; }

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

// Every text length to 80, every separator length to 23 and every place of
// the one match, or none, on a plain filler and on near misses: copies of
// the separator with one byte wrong, which pass any filter on other bytes.
TEST(FindSep, EveryLengthAndMatchPosition) {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (SepPath path : Paths()) {
    for (size_t m = 1; m <= 23; ++m) {
      const std::string sep = alphabet.substr(m % 5, m);
      for (size_t wrong = 0; wrong < m; wrong += m > 3 ? m / 3 : 1) {
        std::string miss = sep;
        miss[wrong] = '#';
        for (size_t len = 0; len <= 80; ++len) {
          std::string misses;
          while (misses.size() < len) misses += miss;
          misses.resize(len);
          for (const std::string &filler : {std::string(len, '.'), misses}) {
            for (long at = -1; at <= static_cast<long>(len) - static_cast<long>(m); ++at) {
              std::string text = filler;
              if (at >= 0) text.replace(static_cast<size_t>(at), m, sep);
              ASSERT_EQ(Search(text, sep, path), PlainScan(text, sep))
                  << PathName(path) << ": sep " << sep << ", text " << text;
            }
          }
        }
      }
    }
  }
}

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
      size_t sep_len = 1 + next() % (round % 2 ? 23 : 300), text_len = next() % 2000;
      const char *alphabet = round % 3 == 0 ? "ab" : round % 3 == 1 ? "aaaab" : "\x00\x01\x21\x7F\x80\xFF";
      size_t n = round % 3 == 2 ? 6 : std::strlen(alphabet);
      std::string sep, text;
      for (size_t i = 0; i < sep_len; ++i) sep += alphabet[next() % n];
      for (size_t i = 0; i < text_len; ++i) text += alphabet[next() % n];
      if (round % 4 == 0 && text_len > sep_len) text.replace(text_len - sep_len, sep_len, sep);  // match at the end
      ASSERT_EQ(Search(text, sep, path), PlainScan(text, sep)) << "round " << round;
    }
    const std::string a(5000, 'a');
    for (const std::string &sep : {std::string(22, 'a') + "b", "b" + std::string(22, 'a'),
                                   std::string(11, 'a') + "b" + std::string(11, 'a'), std::string(23, 'a')})
      EXPECT_EQ(Search(a, sep, path), PlainScan(a, sep));
  }
}

// Near misses on the very bytes the SSE2 filter looks at: every start
// passes it, so the search must hand the rest to the skip search and still
// find the match at the end.
TEST(FindSep, FilterFloodHandsOverAndStillFindsTheMatch) {
  if (!SepPathAvailable(SepPath::Sse2)) GTEST_SKIP() << "no SSE2 path on this processor";
  for (size_t m : {3u, 5u, 9u, 23u}) {
    std::string sep;
    for (size_t i = 0; i < m; ++i) sep += static_cast<char>('A' + i);
    SepFinder finder;
    PrepareSepOn(&finder, reinterpret_cast<const unsigned char *>(sep.data()), static_cast<int32_t>(m), SepPath::Sse2);
    // Repeat the separator with a byte that is not a filter byte made wrong,
    // packed so that the filter bytes line up every m starts.
    size_t wrong = 0;
    while (wrong == static_cast<size_t>(finder.rare_first) || wrong == static_cast<size_t>(finder.rare_second)) ++wrong;
    std::string miss = sep;
    miss[wrong] = '#';
    std::string text;
    while (text.size() < 8192) text += miss;
    for (const std::string &tail : {sep, std::string()}) {
      std::string t = text + tail;
      EXPECT_EQ(Search(t, sep, SepPath::Sse2), PlainScan(t, sep)) << m;
    }
  }
}

// The filter floods exactly at the last start, so the skip search is
// handed fewer bytes than the separator; it must not read them. The text
// ends on a page's last byte, which also aligns the rarest byte's loads.
TEST(FindSep, FilterFloodAtTheLastStartReadsNothingMore) {
  if (!SepPathAvailable(SepPath::Sse2)) GTEST_SKIP() << "no SSE2 path on this processor";
  GuardedPage g = MapGuardedPage();
  for (size_t m : {3u, 4u, 9u}) {
    std::string sep(m, 'e');
    sep.front() = sep.back() = '#';  // the filter looks at the two '#'
    // Starts 0..15 all pass the filter and fail; then one more, the last start.
    std::string text = std::string(15 + m, '#') + std::string(16, 'x');
    text[31] = text[30 + m] = '#';
    unsigned char *at = g.page + g.size - text.size();
    std::memcpy(at, text.data(), text.size());
    EXPECT_EQ(SearchAt(at, text.size(), sep, SepPath::Sse2), PlainScan(text, sep)) << m;
  }
  UnmapGuardedPage(g);
}

}  // namespace

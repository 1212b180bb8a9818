// The separator search against the plain left-to-right scan it must equal.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brantlecove.h"

namespace {

long PlainScan(const std::string &text, const std::string &sep) {
  for (size_t i = 0; i + sep.size() <= text.size(); ++i)
    if (text.compare(i, sep.size(), sep) == 0) return static_cast<long>(i);
  return -1;
}

SepFinder Prepared(const std::vector<unsigned char> &sep) {
  SepFinder finder;
  PrepareSep(&finder, sep.data(), static_cast<int32_t>(sep.size()));
  return finder;
}

long Search(const std::string &text, const std::string &sep) {
  // Exact-size heap copies, so a read past either end shows under ASan.
  std::vector<unsigned char> t(text.begin(), text.end()), s(sep.begin(), sep.end());
  const unsigned char *found =
      FindSep(Prepared(s), t.data(), static_cast<int32_t>(t.size()));
  return found == nullptr ? -1 : static_cast<long>(found - t.data());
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
  for (const std::string &sep : seps) {
    if (sep.empty()) continue;
    for (const std::string &text : texts) ASSERT_EQ(Search(text, sep), PlainScan(text, sep)) << text.size();
  }
}

TEST(FindSep, MatchesThePlainScanOnLongAndAdversarialInputs) {
  uint64_t state = 1;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>(state >> 33);
  };
  for (int round = 0; round < 3000; ++round) {
    size_t sep_len = 1 + next() % 300, text_len = next() % 2000;
    const char *alphabet = round % 3 == 0 ? "ab" : round % 3 == 1 ? "aaaab" : "\x00\x01\x21\x7F\x80\xFF";
    size_t n = round % 3 == 2 ? 6 : std::strlen(alphabet);
    std::string sep, text;
    for (size_t i = 0; i < sep_len; ++i) sep += alphabet[next() % n];
    for (size_t i = 0; i < text_len; ++i) text += alphabet[next() % n];
    if (round % 4 == 0 && text_len > sep_len) text.replace(text_len - sep_len, sep_len, sep);  // match at the end
    ASSERT_EQ(Search(text, sep), PlainScan(text, sep)) << "round " << round;
  }
  const std::string a(5000, 'a');
  for (const std::string &sep : {std::string(22, 'a') + "b", "b" + std::string(22, 'a'),
                                 std::string(11, 'a') + "b" + std::string(11, 'a'), std::string(23, 'a')})
    EXPECT_EQ(Search(a, sep), PlainScan(a, sep));
}

}  // namespace

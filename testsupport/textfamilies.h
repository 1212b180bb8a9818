// Texts built to make a separator search slow, in families, for the search
// tests and the benchmarks alike: each test searches them for correctness,
// each benchmark times them. Every text is made the same way on every run
// and platform, for any separator length from 1 up and any size.
//
// All families but the dense one put the separator's first match at the
// very end, so that a search reads the whole text; the dense family holds
// a match after every piece.
#ifndef BRANTLECOVE_TEXTFAMILIES_H
#define BRANTLECOVE_TEXTFAMILIES_H

#include <cstddef>
#include <string>
#include <vector>

struct TextCase {
  std::string variant, text, sep;
};

struct TextFamily {
  const char *name;
  const char *about;  // one line for a table
  bool dense;         // matches throughout rather than one at the end
  void (*make)(size_t m, size_t size, std::vector<TextCase> &out);
};

// The families, and how many there are.
const TextFamily *TextFamilies(int *count);

// The offsets a filter on the rank table's two rarest bytes tests: the
// rarest, then the next rarest (far from it on ties); for one byte, both 0.
struct RankPair {
  size_t first, second;
};
RankPair RankTablePair(const std::string &sep);

// The dense family's separator of m bytes, and a text of size bytes in
// which every piece is `piece` letters and each is followed by the
// separator: ends with a whole piece or separator, never a part of one.
std::string DenseSep(size_t m);
std::string DenseText(const std::string &sep, size_t piece, size_t size);

#endif

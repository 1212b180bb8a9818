// Texts for the search benchmarks, made the same way on every run and on
// every platform.
#ifndef BRANTLECOVE_BENCH_TEXTS_H
#define BRANTLECOVE_BENCH_TEXTS_H

#include <cstddef>
#include <string>

enum TextClass {
  kAtEnd,      // random letters, the separator only at the very end: a full scan
  kNoMatch,    // the same text with no separator at all
  kCsv,        // CSV-like lines of fields with commas and CRLF, the separator at the end
  kFirstFreq,  // the separator's first byte is every other byte of the text
  kFirstEvery4,  // the separator's first byte is every 4th byte
  kNearMiss,   // the separator repeated with its last byte wrong, then itself
  kPeriodic,   // one repeated byte, separator of that byte ending in another
  kTextClassCount
};

const char *TextClassName(TextClass c);
// The classes built to defeat a searcher's shortcuts.
bool IsAdversarial(TextClass c);

struct BenchText {
  std::string text, sep;
};

BenchText MakeText(TextClass c, size_t size, size_t sep_len);

#endif

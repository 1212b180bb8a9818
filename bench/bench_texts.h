// Texts for the benchmarks, made the same way on every run.
#ifndef BRANTLECOVE_BENCH_TEXTS_H
#define BRANTLECOVE_BENCH_TEXTS_H

#include <cstddef>
#include <string>

enum Scenario {
  kAtEnd,      // random letters, the separator only at the very end: a full scan
  kNoMatch,    // the same text with no separator at all
  kFirstFreq,  // the separator's first byte is every other byte of the text
  kNearMiss,   // the separator repeated with its last byte wrong, then itself
  kPeriodic,   // one repeated byte, separator of that byte ending in another
  kScenarioCount
};

const char *ScenarioName(Scenario scenario);

struct BenchText {
  std::string text, sep;
};

BenchText MakeText(Scenario scenario, size_t size, size_t sep_len);

#endif

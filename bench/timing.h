// Timing the same way on every platform: each figure is the median of
// several repetitions, each long enough for the clock, of one operation.
#ifndef BRANTLECOVE_BENCH_TIMING_H
#define BRANTLECOVE_BENCH_TIMING_H

#include <algorithm>
#include <chrono>
#include <vector>

enum { kRepetitions = 5 };

// Seconds per call of op, the median over kRepetitions runs of at least
// min_seconds each.
template <typename Op>
double MedianSeconds(Op op, double min_seconds = 0.01) {
  typedef std::chrono::steady_clock Clock;
  long iterations = 1;
  for (;;) {  // find a count that fills the time
    auto start = Clock::now();
    for (long i = 0; i < iterations; ++i) op();
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (took >= min_seconds) break;
    iterations = took <= 0 ? iterations * 10
                           : std::max(iterations * 2, static_cast<long>(static_cast<double>(iterations) * 1.2 *
                                                                        min_seconds / took));
  }
  std::vector<double> runs;
  for (int r = 0; r < kRepetitions; ++r) {
    auto start = Clock::now();
    for (long i = 0; i < iterations; ++i) op();
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(iterations));
  }
  std::sort(runs.begin(), runs.end());
  return runs[kRepetitions / 2];
}

#endif

// Timing the same way on every platform: each figure is the median of
// several repetitions, each long enough for the clock, of one operation.
// Operations compared with each other are timed in turns, one repetition
// of each per round, so a slow spell of the machine falls on all of them.
#ifndef BRANTLECOVE_BENCH_TIMING_H
#define BRANTLECOVE_BENCH_TIMING_H

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

enum { kRepetitions = 5 };

typedef std::function<void()> TimedOp;

// Seconds per call of each op over kRepetitions rounds of at least
// min_seconds per op: each op's median, or (minimum) its fastest round.
inline std::vector<double> RoundSeconds(const std::vector<TimedOp> &ops, double min_seconds, bool minimum) {
  typedef std::chrono::steady_clock Clock;
  auto time = [](const TimedOp &op, long iterations) {
    auto start = Clock::now();
    for (long i = 0; i < iterations; ++i) op();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<long> iterations;
  for (const TimedOp &op : ops) {  // a count that fills the time
    long n = 1;
    for (double took; (took = time(op, n)) < min_seconds;)
      n = took <= 0 ? n * 10 : std::max(n * 2, static_cast<long>(static_cast<double>(n) * 1.2 * min_seconds / took));
    iterations.push_back(n);
  }
  std::vector<std::vector<double>> runs(ops.size());
  for (int r = 0; r < kRepetitions; ++r)
    for (size_t i = 0; i < ops.size(); ++i)
      runs[i].push_back(time(ops[i], iterations[i]) / static_cast<double>(iterations[i]));
  std::vector<double> medians;
  for (std::vector<double> &v : runs) {
    std::sort(v.begin(), v.end());
    medians.push_back(v[minimum ? 0 : kRepetitions / 2]);
  }
  return medians;
}

inline std::vector<double> MedianSeconds(const std::vector<TimedOp> &ops, double min_seconds = 0.01) {
  return RoundSeconds(ops, min_seconds, false);
}

// For a machine shared with other work, where only the fastest round is
// free of it.
inline std::vector<double> MinimumSeconds(const std::vector<TimedOp> &ops, double min_seconds = 0.01) {
  return RoundSeconds(ops, min_seconds, true);
}

inline double MedianSeconds(const TimedOp &op, double min_seconds = 0.01) {
  return MedianSeconds(std::vector<TimedOp>{op}, min_seconds)[0];
}

#endif

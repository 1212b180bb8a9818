// The separator search beside the C library's and the standard library's
// searches, on the same texts. Searchers that need one are built per call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "bench_texts.h"
#include "sepfinder.h"

namespace {

// kMemmem is also the yardstick: BM_Search compares the other searchers' answers with its result.
enum Impl { kFindSep, kMemmem, kStringView, kHorspool };

const unsigned char *Bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// SearchOnce calls this on each search, so the cost of preparing the separator is part of the
// FindSep figures.
SepFinder Prepared(const std::string &sep) {
  SepFinder finder;
  PrepareSep(&finder, Bytes(sep), static_cast<int32_t>(sep.size()));
  return finder;
}

// Runs one search and turns each searcher's own kind of result, a pointer, an index or an
// iterator, into an offset or -1, so that the answers can be compared directly.
long SearchOnce(Impl impl, const std::string &text, const std::string &sep) {
  switch (impl) {
    case kFindSep: {
      const unsigned char *m =
          FindSep(Prepared(sep), Bytes(text), static_cast<int32_t>(text.size()));
      return m ? m - Bytes(text) : -1;
    }
    case kMemmem: {
      const void *m = memmem(text.data(), text.size(), sep.data(), sep.size());
      return m ? static_cast<const char *>(m) - text.data() : -1;
    }
    case kStringView: {
      size_t at = std::string_view(text).find(sep);
      return at == std::string_view::npos ? -1 : static_cast<long>(at);
    }
    case kHorspool: {
      // The skip table is built again on each call, which weighs most on the short texts.
      std::boyer_moore_horspool_searcher searcher(sep.begin(), sep.end());
      auto m = std::search(text.begin(), text.end(), searcher);
      return m == text.end() ? -1 : m - text.begin();
    }
  }
  return -1;
}

// The searches of one text run one after another on the very same bytes,
// so alignment and cache state are the same for each.
const BenchText &TextFor(Scenario scenario, size_t size, size_t sep_len) {
  // Holds only the latest text. A call with other arguments overwrites it, so the returned
  // reference shows the wanted text only until then.
  static BenchText text;
  static std::string key;
  std::string want = std::to_string(scenario) + "/" + std::to_string(size) + "/" + std::to_string(sep_len);
  if (want != key) {
    text = MakeText(scenario, size, sep_len);
    key = want;
  }
  return text;
}

void BM_Search(benchmark::State &state, Impl impl, Scenario scenario) {
  const size_t size = static_cast<size_t>(state.range(0)), sep_len = static_cast<size_t>(state.range(1));
  const BenchText &t = TextFor(scenario, size, sep_len);
  // The answer is checked once, outside the timed loop; a searcher that disagrees is reported as
  // an error and gets no timing.
  long expected = SearchOnce(kMemmem, t.text, t.sep);
  if (SearchOnce(impl, t.text, t.sep) != expected) {
    state.SkipWithError("result differs from memmem");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(SearchOnce(impl, t.text, t.sep));
  // Counts the whole text for each iteration, even when a match lets the search stop before the
  // end.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

const struct {
  const char *name;
  Impl impl;
} kImpls[] = {{"FindSep", kFindSep}, {"memmem", kMemmem}, {"string_view", kStringView}, {"horspool", kHorspool}};

int Register() {
  // The searchers form the innermost loop, so the four runs on one text are registered side by
  // side and TextFor builds that text once for them. Each scenario gets 4 sizes x 4 lengths x 4
  // searchers = 64 benchmarks.
  for (int s = 0; s < kScenarioCount; ++s)
    for (long size : {64L, 4L << 10, 256L << 10, 16L << 20})
      for (long sep_len : {1L, 2L, 8L, 23L})
        for (const auto &impl : kImpls) {
          std::string name = std::string("search/") + ScenarioName(static_cast<Scenario>(s)) + "/" + impl.name;
          benchmark::RegisterBenchmark(name.c_str(), BM_Search, impl.impl, static_cast<Scenario>(s))
              ->Args({size, sep_len})
              ->MinTime(0.05);
        }
  return 0;
}
// Initialising this constant runs Register before main, so the benchmarks are in place when the
// library looks for them; the value itself has no use.
const int registered = Register();

}  // namespace

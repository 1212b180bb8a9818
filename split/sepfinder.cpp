// SepFinder: preparing a separator, the registry of paths, and the entries
// that walk a path.
#include "sepfinder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "sepfinder_paths.h"

#if defined(BRANTLECOVE_CHECKED)
void SepCheckFailed(const char *what, const char *file, int line) {
  std::fprintf(stderr, "%s:%d: search invariant broken: %s\n", file, line, what);
  std::abort();
}
#endif

namespace {

bool Everywhere() { return true; }

constexpr SepPathInfo kSepPaths[] = {
    {SepPath::Portable, "Portable", Everywhere, WalkPortable, FirstPortable},
    {SepPath::Sse2, "Sse2", CpuHasSse2, WalkSse2, FirstSse2},
    {SepPath::Avx2, "Avx2", CpuHasAvx2, WalkAvx2, FirstAvx2},
};
constexpr int kSepPathCount = static_cast<int>(sizeof kSepPaths / sizeof kSepPaths[0]);

// SepPathOf indexes the table by enum value, so a misplaced row would run another path's
// functions.
constexpr bool RowsAtTheirIndex() {
  for (int i = 0; i < kSepPathCount; ++i)
    if (static_cast<int>(kSepPaths[i].path) != i) return false;
  return true;
}
static_assert(RowsAtTheirIndex(), "each row of kSepPaths stands at its SepPath's index");

}  // namespace

const SepPathInfo *SepPaths(int *count) {
  *count = kSepPathCount;
  return kSepPaths;
}

const SepPathInfo &SepPathOf(SepPath path) {
  SEP_CHECK(static_cast<int>(path) < kSepPathCount);
  return kSepPaths[static_cast<int>(path)];
}

bool SepPathAvailable(SepPath path) { return SepPathOf(path).available(); }

SepPath FastestSepPath() {
  // The processor's answer, found on first use and the same ever after:
  // every call's PrepareSep asks.
  static std::atomic<int> known{-1};
  // Relaxed order is enough: threads racing here each probe and store the same index, and no other
  // data hangs on it.
  int fastest = known.load(std::memory_order_relaxed);
  if (fastest < 0) {
    fastest = 0;
    // Tries the last row first and stops at the first available one. Without AVX2 but with SSE2, i
    // = 2 fails and i = 1 is taken; if both fail, 0 stands for Portable, which needs no probe.
    for (int i = kSepPathCount - 1; i > 0 && fastest == 0; --i)
      if (kSepPaths[i].available()) fastest = i;
    known.store(fastest, std::memory_order_relaxed);
  }
  return kSepPaths[fastest].path;
}

void PrepareSepOn(SepFinder *finder, const unsigned char *sep, int32_t len, SepPath path) {
  SEP_CHECK(len >= 1);
  // Only the pointer is kept, so the separator's bytes must outlive the finder.
  finder->bytes = sep;
  finder->len = len;
  finder->path = path;
  finder->pair_final = false;
  ChooseFilterPair(finder);
}

void PrepareSep(SepFinder *finder, const unsigned char *sep, int32_t len) {
  PrepareSepOn(finder, sep, len, FastestSepPath());
}

// A jump to the path's first match: no local here whose address is taken,
// so no frame and no stack cookie.
const unsigned char *FindSep(const SepFinder &finder, const unsigned char *text, int32_t len) {
  // The path functions require a text at least as long as the separator, so a shorter one is
  // answered here.
  if (finder.len > len) return nullptr;
  return SepPathOf(finder.path).first(finder, text, len);
}

int64_t SkipSeps(const SepFinder &finder, const unsigned char *text, int32_t len, int64_t n,
                 const unsigned char **after) {
  *after = text;
  if (n <= 0 || finder.len > len) return 0;
  const unsigned char *match = nullptr;
  const int64_t skipped = SepPathOf(finder.path).walk(finder, text, len, n, &match);
  // With "," in "a,b,c" and n = 2, match is at offset 3 and *after at offset 4. With nothing
  // skipped, match may still be null and *after stays at text.
  if (skipped > 0) *after = match + finder.len;
  return skipped;
}

int64_t CountSeps(const SepFinder &finder, const unsigned char *text, int32_t len) {
  const unsigned char *after;
  // No 32-bit length can hold INT64_MAX occurrences, so the limit never cuts the count short.
  return SkipSeps(finder, text, len, INT64_MAX, &after);
}

// Peers on Linux: glibc, the C++ library, and Hyperscan.
#include <hs/hs.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "references.h"
#include "searchers.h"

namespace {

long Memmem(void *, const std::string &text, const std::string &sep) {
  const void *m = memmem(text.data(), text.size(), sep.data(), sep.size());
  return m ? static_cast<const char *>(m) - text.data() : -1;
}

// The searcher's skip table is built from the separator inside the call, so its cost is part of
// the time, as the set-up is for our own search.
long Horspool(void *, const std::string &text, const std::string &sep) {
  std::boyer_moore_horspool_searcher searcher(sep.begin(), sep.end());
  auto m = std::search(text.begin(), text.end(), searcher);
  return m == text.end() ? -1 : m - text.begin();
}

struct Hs {
  hs_database_t *db = nullptr;
  hs_scratch_t *scratch = nullptr;
};

void *HsPrepare(const std::string &sep) {
  Hs *hs = new Hs;
  hs_compile_error_t *error = nullptr;
  // The length is passed explicitly, so a separator may contain zero bytes. On failure db stays
  // null and the half-filled Hs is still returned, for HsSearch to detect and HsRelease to delete.
  if (hs_compile_lit(sep.data(), 0, sep.size(), HS_MODE_BLOCK, nullptr, &hs->db, &error) != HS_SUCCESS) {
    hs_free_compile_error(error);
    return hs;
  }
  hs_alloc_scratch(hs->db, &hs->scratch);
  return hs;
}

int OnMatch(unsigned, unsigned long long, unsigned long long to, unsigned, void *context) {
  *static_cast<unsigned long long *>(context) = to;
  // A nonzero return stops the scan, and hs_scan then answers HS_SCAN_TERMINATED, which HsSearch
  // takes as found.
  return 1;  // the first match reported ends leftmost, so it starts leftmost too
}

long HsSearch(void *prepared, const std::string &text, const std::string &sep) {
  Hs *hs = static_cast<Hs *>(prepared);
  // -2 is neither an offset nor the -1 of no match, so a separator that failed to compile can't
  // pass for a correct answer.
  if (hs->db == nullptr) return -2;
  unsigned long long to = 0;
  hs_error_t rc = hs_scan(hs->db, text.data(), static_cast<unsigned>(text.size()), 0, hs->scratch, OnMatch, &to);
  // The callback gets the offset just past the match, so a 3-byte separator ending at 10 starts at
  // 7.
  return rc == HS_SCAN_TERMINATED ? static_cast<long>(to - sep.size()) : -1;
}

void HsRelease(void *prepared) {
  Hs *hs = static_cast<Hs *>(prepared);
  hs_free_scratch(hs->scratch);
  hs_free_database(hs->db);
  delete hs;
}

}  // namespace

std::vector<Searcher> Peers() {
  return {
      {"memmem", false, true, NoPreparation, Memmem, NothingToRelease},
      {"memchr", true, true, NoPreparation, PeerMemchr, NothingToRelease},
      {"string_view", false, true, NoPreparation, PeerStringView, NothingToRelease},
      {"horspool", false, true, NoPreparation, Horspool, NothingToRelease},
      {"hyperscan", false, false, HsPrepare, HsSearch, HsRelease},
  };
}

namespace {

long MemmemFirst(const std::string &text, const std::string &sep) { return Memmem(nullptr, text, sep); }

int64_t MemmemCount(const std::string &text, const std::string &sep) {
  int64_t count = 0;
  const char *p = text.data(), *end = p + text.size();
  // Each step resumes after the whole match, so matches don't overlap: "aa" in "aaaa" counts 2,
  // not 3. The separator must not be empty, or p would never advance.
  for (const void *m; (m = memmem(p, static_cast<size_t>(end - p), sep.data(), sep.size())) != nullptr; ++count)
    p = static_cast<const char *>(m) + sep.size();
  return count;
}

}  // namespace

std::vector<Reference> PlatformReferences() { return {{"memmem", MemmemFirst, MemmemCount}}; }

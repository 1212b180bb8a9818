// What the search tables print alike: the head of a table of every row,
// a path's worst row, and a row's figures.
#ifndef BRANTLECOVE_BENCH_TABLES_H
#define BRANTLECOVE_BENCH_TABLES_H

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "references.h"
#include "searchers.h"

// The leading columns, one for ours on each path and one for each
// reference, then the trailing columns, and the line under them.
inline void PrintRowsHead(std::initializer_list<const char *> lead, const std::vector<OurPath> &paths,
                          const std::vector<Reference> &refs, std::initializer_list<const char *> tail) {
  std::printf("|");
  for (const char *c : lead) std::printf(" %s |", c);
  for (const OurPath &p : paths) std::printf(" ours, %s |", p.name.c_str());
  for (const Reference &r : refs) std::printf(" %s |", r.name);
  for (const char *c : tail) std::printf(" %s |", c);
  std::printf("\n|");
  for (size_t i = 0; i < lead.size() + paths.size() + refs.size() + tail.size(); ++i) std::printf("---|");
  std::printf("\n");
}

// The row with the largest over(row), among rows where it is not negative;
// null when there is none.
template <class Row, class Over>
const Row *WorstRow(const std::vector<Row> &rows, Over over) {
  const Row *worst = nullptr;
  for (const Row &r : rows)
    if (over(r) >= 0 && (!worst || over(r) > over(*worst))) worst = &r;
  return worst;
}

// The rest of a row timed in seconds: each path's and each reference's
// figure in ns, then the fastest path over the yardstick, and whether
// every path is within bound times it.
inline void PrintNsCells(const std::vector<OurPath> &paths, const std::vector<double> &ours,
                         const std::vector<double> &refs, double yardstick, double bound, int digits) {
  bool within = true;
  double fastest = 0;
  for (size_t p = 0; p < paths.size(); ++p) {
    std::printf(" %.*f |", digits, ours[p] * 1e9);
    within = within && ours[p] <= bound * yardstick;
    if (paths[p].fastest) fastest = ours[p];
  }
  for (double s : refs) std::printf(" %.*f |", digits, s * 1e9);
  std::printf(" %.2fx | %s |\n", fastest / yardstick, within ? "yes" : "NO");
}

#endif

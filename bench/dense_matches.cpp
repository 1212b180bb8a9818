// The dense-match table: every match of a separator in a text of pieces,
// each piece followed by the separator, counted through CountSeps on every
// path of the library's registry, beside the reference loops (Two-Way, the
// re-armed packed pair, std::string::find, and memmem natively), each
// walking from one match to the next. Figures are the cost per match; a
// row passes within 1.5x the best reference loop. The same source runs
// natively and under Wine.
//
// usage: dense_matches [--quick]   (--quick: lengths 1, 2, 3, 4, 8, 15 and SepMax; pieces 0, 1, 4, 16, 64, 256)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brantlecove.h"
#include "references.h"
#include "searchers.h"
#include "tables.h"
#include "textfamilies.h"
#include "timing.h"

namespace {

// Size asked of DenseText for each text, the same in quick mode, which only cuts down the lengths
// and pieces.
const size_t kTextSize = 64 << 10;
const size_t kQuickLengths[] = {1, 2, 3, 4, 8, 15, SepMax};
// Letters between one separator and the next; 0 puts the separators back to back, the densest
// case.
const size_t kPieces[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256};
const size_t kQuickPieces[] = {0, 1, 4, 16, 64, 256};
const double kOverBest = 1.5;

// One pair of separator length and piece length. The times are stored already divided by matches,
// so rows with very different match counts can be compared directly.
struct Row {
  size_t m, piece;
  int64_t matches;
  std::vector<double> ours, refs;  // seconds per match: each path, each reference
  double best_ref;
};

}  // namespace

int main(int argc, char **argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::vector<size_t> lengths, pieces;
  if (quick) {
    lengths.assign(std::begin(kQuickLengths), std::end(kQuickLengths));
    pieces.assign(std::begin(kQuickPieces), std::end(kQuickPieces));
  } else {
    for (size_t m = 1; m <= SepMax; ++m) lengths.push_back(m);
    pieces.assign(std::begin(kPieces), std::end(kPieces));
  }
  const std::vector<OurPath> paths = OurPaths();
  const std::vector<Reference> refs = References();

  std::vector<Row> rows;
  for (size_t m : lengths) {
    for (size_t piece : pieces) {
      const std::string sep = DenseSep(m), text = DenseText(sep, piece, kTextSize);
      int64_t want = 0;
      // Counts with std::string::find, stepping a whole separator past each match so that matches
      // don't overlap. This is the count that each path and reference must reach.
      for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at + m)) ++want;
      std::vector<TimedOp> ops;
      for (const OurPath &p : paths) {
        // A path that miscounts would make its cost per match meaningless, so a mismatch ends the
        // run with status 1 before anything is timed for this row.
        if (OursCount(p.path, text, sep) != want) {
          std::fprintf(stderr, "\nwrong count on the %s path: %zu B, pieces of %zu\n", p.name.c_str(), m, piece);
          return 1;
        }
        // The path is copied, but text and sep are captured by reference; they live until the end
        // of this pass, after the ops have run.
        ops.push_back([&, path = p.path] { volatile int64_t v = OursCount(path, text, sep); (void)v; });
      }
      for (const Reference &r : refs) {
        if (r.count(text, sep) != want) {
          std::fprintf(stderr, "\n%s gave a wrong count: %zu B, pieces of %zu\n", r.name, m, piece);
          return 1;
        }
        ops.push_back([&, count = r.count] { volatile int64_t v = count(text, sep); (void)v; });
      }
      std::vector<double> t = MinimumSeconds(ops, 0.002);
      // Turns the time of a whole walk into time per match: 130 us over 1000 matches becomes 130
      // ns. It needs want above 0, which holds when the text has at least one separator.
      for (double &s : t) s /= static_cast<double>(want);
      Row row{m, piece, want, {}, {}, 0};
      // There is no read pass among these ops, so the paths start at t[0]. With 3 paths and 4
      // references, t[0] to t[2] are the paths and t[3] to t[6] the references.
      row.ours.assign(t.begin(), t.begin() + static_cast<long>(paths.size()));
      row.refs.assign(t.begin() + static_cast<long>(paths.size()), t.end());
      row.best_ref = *std::min_element(row.refs.begin(), row.refs.end());
      rows.push_back(row);
      // Progress goes to stderr, rewriting one line, so that stdout holds only the report.
      std::fprintf(stderr, "\r  dense rows: %zu of %zu", rows.size(), lengths.size() * pieces.size());
      std::fflush(stderr);
    }
  }
  std::fprintf(stderr, "\n");

  std::printf("Every match in a text of %zu KiB: pieces of letters, each followed by the separator (',' for 1 byte, "
              "CRLF for 2, digits from 3). Each figure: ns per match, prepared once per walk, the minimum of %d runs. "
              "A row passes within %.1fx the best reference loop (",
              kTextSize >> 10, kRepetitions, kOverBest);
  for (size_t i = 0; i < refs.size(); ++i) std::printf("%s%s", i ? ", " : "", refs[i].name);
  std::printf(").\n\n| path | rows | worst over the best reference | where | ns per match there | rows over the "
              "bound |\n|---|---|---|---|---|---|\n");
  // Held back until the table is complete, then printed below it as a list.
  std::string summary;
  int all_misses = 0;
  for (size_t p = 0; p < paths.size(); ++p) {
    // No row is left out for being too short here. The result is used without a null check because
    // lengths and pieces are both filled in either mode, so there are rows to choose from.
    const Row *worst = WorstRow(rows, [p](const Row &r) { return r.ours[p] / r.best_ref; });
    // The comparison is strict: with a best reference of 4 ns per match the limit is 6 ns, and
    // exactly 6 ns still passes.
    const int misses = static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [p](const Row &r) { return r.ours[p] > kOverBest * r.best_ref; }));
    const std::string path = paths[p].name + (paths[p].fastest ? " (fastest)" : "");
    std::printf("| %s | %zu | %.2fx | %zu B, pieces of %zu | %.2f ns (best reference %.2f ns) | %d |\n", path.c_str(),
                rows.size(), worst->ours[p] / worst->best_ref, worst->m, worst->piece, worst->ours[p] * 1e9,
                worst->best_ref * 1e9, misses);
    char line[512];
    std::snprintf(line, sizeof line,
                  "- dense matches on %s: worst %.2fx the best reference loop (%zu B, pieces of %zu); %d of %zu rows "
                  "over the bound\n",
                  path.c_str(), worst->ours[p] / worst->best_ref, worst->m, worst->piece, misses, rows.size());
    summary += line;
    // Added up over the paths, so one row that is slow on two of them counts twice in the final
    // line.
    all_misses += misses;
  }
  std::printf("\n%s- every row on every path within %.1fx the best reference loop: %s (%d rows over)\n",
              summary.c_str(), kOverBest, all_misses ? "MISSED" : "met", all_misses);

  std::printf("\nEvery row (ns per match):\n\n");
  PrintRowsHead({"separator", "piece", "matches"}, paths, refs, {"fastest over best reference", "within the bound"});
  for (const Row &r : rows) {
    // int64_t is a different basic type on different platforms, so the count is cast to the type
    // that %lld expects.
    std::printf("| %zu | %zu | %lld |", r.m, r.piece, static_cast<long long>(r.matches));
    PrintNsCells(paths, r.ours, r.refs, r.best_ref, kOverBest, 2);
  }
  // Rows over the bound don't change the exit status; only a wrong count returns 1.
  return 0;
}

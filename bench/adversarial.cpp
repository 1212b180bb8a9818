// The adversarial table: the text families built to make a search slow
// (testsupport/textfamilies.h), each at every separator length from 1 to
// SepMax, the first match at the end of 1 MiB, timed on every path of the
// library's registry beside a read pass and the references (references.h)
// in the same run. Prints each family's worst row on each path, then every
// row. The same source runs natively and under Wine.
//
// usage: search_adversarial [--quick]   (--quick: 64 KiB, lengths 1, 2, 3, 4, 8, 15 and SepMax)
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

const size_t kQuickLengths[] = {1, 2, 3, 4, 8, 15, SepMax};
// Rows faster than this time the clock, not the search; they are left out
// of the worst.
const double kTooShort = 50e-9;
// A row passes within the larger of these: read passes, and times the best
// reference on it.
const double kReadBound = 8.0, kOverBest = 1.5;

// One timed text: a variant of a family at one separator length. The measuring loop fills it once,
// and both the summary and the full listing are worked out from it without timing anything again.
struct Row {
  const char *family;
  std::string variant;
  size_t m;
  // Offset of the first match as std::string::find reports it, or -1 when there is none.
  long at;
  double read_pass;
  // Both keep the order of the lists they were timed from, so ours[p] belongs to paths[p] and
  // refs[i] to refs[i] in main.
  std::vector<double> ours, refs;  // seconds: each path, each reference
  double best_ref;
};

// The slowest time that still passes, in seconds. With a read pass of 40 us and a best reference
// of 300 us it is max(320, 450) = 450 us; with a best reference of 100 us the read pass decides,
// at 320 us.
double Bound(const Row &r) { return std::max(kReadBound * r.read_pass, kOverBest * r.best_ref); }

std::string Where(const Row &r) { return r.variant + ", " + std::to_string(r.m) + " B"; }

}  // namespace

int main(int argc, char **argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const size_t size = quick ? 64 << 10 : 1 << 20;
  std::vector<size_t> lengths;
  if (quick) lengths.assign(std::begin(kQuickLengths), std::end(kQuickLengths));
  // The !quick test stops this loop before its first pass in quick mode, where lengths is already
  // filled.
  for (size_t m = 1; !quick && m <= SepMax; ++m) lengths.push_back(m);
  const std::vector<OurPath> paths = OurPaths();
  const std::vector<Reference> refs = References();
  int family_count;
  const TextFamily *families = TextFamilies(&family_count);

  std::vector<Row> rows;
  for (int f = 0; f < family_count; ++f) {
    const TextFamily &fam = families[f];
    if (fam.dense) continue;  // the dense-match table's
    for (size_t m : lengths) {
      std::vector<TextCase> cases;
      fam.make(m, size, cases);
      for (const TextCase &c : cases) {
        // std::string::find gives the answer that each path and reference must agree with; npos
        // becomes -1, the value they use for no match.
        const size_t found = c.text.find(c.sep);
        const long want = found == std::string::npos ? -1 : static_cast<long>(found);
        // The read pass has to be the first op, because the results are later split by position.
        // Storing to a volatile keeps the result in use, so the call is not dropped as dead code.
        std::vector<TimedOp> ops = {[&] { volatile long v = ReadPass(nullptr, c.text, c.sep); (void)v; }};
        for (const OurPath &p : paths) {
          // Checked before any timing: one wrong offset ends the run with status 1 before a table
          // reaches stdout.
          if (OursFirst(p.path, c.text, c.sep) != want) {
            std::fprintf(stderr, "\nwrong result on the %s path: %s, %s, %zu\n", p.name.c_str(), fam.name,
                         c.variant.c_str(), m);
            return 1;
          }
          // The path is copied into the closure while c is held by reference, which works because
          // the ops are run and destroyed within this pass of the loop.
          ops.push_back([&, path = p.path] { volatile long v = OursFirst(path, c.text, c.sep); (void)v; });
        }
        for (const Reference &r : refs) {
          if (r.first(c.text, c.sep) != want) {
            std::fprintf(stderr, "\n%s gave a wrong result: %s, %s, %zu\n", r.name, fam.name, c.variant.c_str(), m);
            return 1;
          }
          ops.push_back([&, first = r.first] { volatile long v = first(c.text, c.sep); (void)v; });
        }
        const std::vector<double> t = MinimumSeconds(ops, 0.002);
        Row row{fam.name, c.variant, m, want, t[0], {}, {}, 0};
        // The times come in the order of ops. With 3 paths and 4 references, t[0] is the read
        // pass, t[1] to t[3] are the paths and t[4] to t[7] the references, so a change to the
        // order of ops needs the same change here.
        row.ours.assign(t.begin() + 1, t.begin() + 1 + static_cast<long>(paths.size()));
        row.refs.assign(t.begin() + 1 + static_cast<long>(paths.size()), t.end());
        // Dereferencing min_element needs at least one reference; References() starts with its
        // three built-in ones, so the list is not empty.
        row.best_ref = *std::min_element(row.refs.begin(), row.refs.end());
        rows.push_back(row);
      }
      std::fprintf(stderr, "\r  %s: %zu rows", fam.name, rows.size());
      std::fflush(stderr);
    }
  }
  std::fprintf(stderr, "\n");

  std::printf("Texts of %s, the first match at the end. Each figure: time over the read pass (every 16-byte block "
              "loaded and compared once), the minimum of %d runs. A row passes within max(%.0fx the read pass, %.1fx "
              "the best reference), the references being ",
              size >= (1 << 20) ? "1 MiB" : "64 KiB", kRepetitions, kReadBound, kOverBest);
  for (size_t i = 0; i < refs.size(); ++i) std::printf("%s%s", i ? ", " : "", refs[i].name);
  std::printf(". Rows under 50 ns are left out of the worst.\n\n");
  std::printf("| family | path | rows | worst over read pass | where | best reference there | worst over best "
              "reference | where | rows over the bound |\n|---|---|---|---|---|---|---|---|---|\n");
  // Collected while the table is printed and written out after it, so that these lines don't break
  // up the table's rows.
  std::string summary;
  int all_misses = 0;
  for (int f = 0; f < family_count; ++f) {
    const TextFamily &fam = families[f];
    for (size_t p = 0; p < paths.size(); ++p) {
      // Family names are compared as pointers, which works because each row took its pointer from
      // this same families table. The time test is per path, so a row can count on a slow path and
      // be left out on a fast one.
      auto counted = [&](const Row &r) { return r.family == fam.name && r.ours[p] >= kTooShort; };
      // An uncounted row scores -1, below any real ratio. This worst and the next may be different
      // rows, which is why the table has two "where" columns.
      const Row *worst = WorstRow(rows, [&](const Row &r) { return counted(r) ? r.ours[p] / r.read_pass : -1; });
      const Row *worst_vs = WorstRow(rows, [&](const Row &r) { return counted(r) ? r.ours[p] / r.best_ref : -1; });
      const int n = static_cast<int>(std::count_if(rows.begin(), rows.end(), counted));
      const int misses = static_cast<int>(
          std::count_if(rows.begin(), rows.end(), [&](const Row &r) { return counted(r) && r.ours[p] > Bound(r); }));
      // A family without a counted row on this path has nothing to print; the dense ones skipped
      // above have no rows at all.
      if (!worst) continue;
      const std::string path = paths[p].name + (paths[p].fastest ? " (fastest)" : "");
      std::printf("| %s | %s | %d | %.2fx | %s | %.2fx | %.2fx | %s | %d |\n", fam.name, path.c_str(), n,
                  worst->ours[p] / worst->read_pass, Where(*worst).c_str(), worst->best_ref / worst->read_pass,
                  worst_vs->ours[p] / worst_vs->best_ref, Where(*worst_vs).c_str(), misses);
      char line[768];
      std::snprintf(line, sizeof line,
                    "- worst of %s on %s: %.2fx the read pass (%s; best reference %.2fx), %.2fx the best reference "
                    "(%s); %d of %d rows over the bound\n",
                    fam.name, path.c_str(), worst->ours[p] / worst->read_pass, Where(*worst).c_str(),
                    worst->best_ref / worst->read_pass, worst_vs->ours[p] / worst_vs->best_ref,
                    Where(*worst_vs).c_str(), misses, n);
      summary += line;
      // A row over the bound on two paths adds two, so the total counts pairs of row and path.
      all_misses += misses;
    }
  }
  std::printf("\n%s- every row on every path within max(%.0fx the read pass, %.1fx the best reference): %s (%d rows "
              "over)\n",
              summary.c_str(), kReadBound, kOverBest, all_misses ? "MISSED" : "met", all_misses);

  std::printf("\nEvery row (time over the read pass):\n\n");
  PrintRowsHead({"family", "variant", "separator", "match at", "read pass"}, paths, refs, {"within the bound"});
  for (const Row &r : rows) {
    std::printf("| %s | %s | %zu | %ld | %.2f us |", r.family, r.variant.c_str(), r.m, r.at, r.read_pass * 1e6);
    std::string verdict = "yes";
    for (size_t p = 0; p < paths.size(); ++p) {
      std::printf(" %.2fx |", r.ours[p] / r.read_pass);
      // One path over the bound is enough for NO. Times under kTooShort are passed over as in the
      // summary, so the two agree.
      if (r.ours[p] >= kTooShort && r.ours[p] > Bound(r)) verdict = "NO";
    }
    for (double s : r.refs) std::printf(" %.2fx |", s / r.read_pass);
    std::printf(" %s |\n", verdict.c_str());
  }
  // A missed bound shows only in the printed text; the exit status is nonzero only for a wrong
  // result.
  return 0;
}

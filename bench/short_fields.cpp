// The short-field table: one call's search on a field of 1 KiB, the host's
// everyday case, for every separator length to SepMax: prepare the separator, then find its first match, from
// scratch each time, on every path of the library's registry, beside
// memmem (natively) and std::string_view::find doing the same, and the
// built-in references. A row passes within 2x the better of memmem and
// std::string_view::find. The same source runs natively and under Wine,
// where memmem does not exist and std::string_view::find is the bar.
//
// usage: short_fields [--quick]   (--quick: lengths 1, 2, 3, 8 and SepMax)
#include <algorithm>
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

const size_t kField = 1 << 10;
const size_t kQuickLengths[] = {1, 2, 3, 8, SepMax};
const double kOverBar = 2.0;

struct Place {
  const char *name;
  long at;  // -1: none
};
const Place kPlaces[] = {{"first", 0}, {"middle", static_cast<long>(kField / 2)}, {"none", -1}};

struct Row {
  size_t m;
  const char *place;
  std::vector<double> ours, refs;  // seconds: each path, each reference, then string_view::find
  double bar;                      // the better of memmem and string_view::find
};

// Letters, with the separator at the place, or nowhere.
std::string Field(const std::string &sep, long at) {
  std::string field;
  for (size_t i = 0; i < kField; ++i) field += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  if (at >= 0) field.replace(static_cast<size_t>(at), sep.size(), sep);
  return field;
}

}  // namespace

int main(int argc, char **argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::vector<size_t> lengths;
  if (quick) lengths.assign(std::begin(kQuickLengths), std::end(kQuickLengths));
  for (size_t m = 1; !quick && m <= SepMax; ++m) lengths.push_back(m);
  const std::vector<OurPath> paths = OurPaths();
  std::vector<Reference> refs = References();
  refs.push_back({"string_view::find", [](const std::string &t, const std::string &s) { return PeerStringView(nullptr, t, s); },
                  nullptr});
  auto bar = [&](size_t i) { return std::strcmp(refs[i].name, "memmem") == 0 || std::strcmp(refs[i].name, "string_view::find") == 0; };

  std::vector<Row> rows;
  for (size_t m : lengths) {
    for (const Place &place : kPlaces) {
      const std::string sep = DenseSep(m), field = Field(sep, place.at);
      const long want = static_cast<long>(field.find(sep));
      std::vector<TimedOp> ops;
      for (const OurPath &p : paths) {
        if (OursFirst(p.path, field, sep) != (want == static_cast<long>(std::string::npos) ? -1 : want)) {
          std::fprintf(stderr, "\nwrong result on the %s path: %zu B, %s\n", p.name.c_str(), m, place.name);
          return 1;
        }
        ops.push_back([&, path = p.path] { volatile long v = OursFirst(path, field, sep); (void)v; });
      }
      for (const Reference &r : refs) {
        if (r.first(field, sep) != (want == static_cast<long>(std::string::npos) ? -1 : want)) {
          std::fprintf(stderr, "\n%s gave a wrong result: %zu B, %s\n", r.name, m, place.name);
          return 1;
        }
        ops.push_back([&, first = r.first] { volatile long v = first(field, sep); (void)v; });
      }
      const std::vector<double> t = MinimumSeconds(ops, 0.002);
      Row row{m, place.name, {}, {}, 0};
      row.ours.assign(t.begin(), t.begin() + static_cast<long>(paths.size()));
      row.refs.assign(t.begin() + static_cast<long>(paths.size()), t.end());
      for (size_t i = 0; i < refs.size(); ++i)
        if (bar(i) && (row.bar == 0 || row.refs[i] < row.bar)) row.bar = row.refs[i];
      rows.push_back(row);
    }
    std::fprintf(stderr, "\r  short-field rows: %zu", rows.size());
    std::fflush(stderr);
  }
  std::fprintf(stderr, "\n");

  std::printf("One search on a field of %zu bytes of letters: prepare the separator (',' for 1 byte, CRLF for 2, "
              "digits from 3), then find its first match, at the field's first byte, its middle or nowhere. Each "
              "figure: ns per call from scratch, the minimum of %d runs. A row passes within %.0fx ",
              kField, kRepetitions, kOverBar);
  std::string bars;
  int bar_count = 0;
  for (size_t i = 0; i < refs.size(); ++i)
    if (bar(i)) bars += (bar_count++ ? " and " : "") + std::string(refs[i].name);
  std::printf("%s%s (the bar).\n\n", bar_count > 1 ? "the better of " : "", bars.c_str());
  std::printf("| path | rows | worst over the bar | where | ns there (the bar) | rows over the bound |\n"
              "|---|---|---|---|---|---|\n");
  std::string summary;
  int all_misses = 0;
  for (size_t p = 0; p < paths.size(); ++p) {
    const Row *worst = WorstRow(rows, [p](const Row &r) { return r.ours[p] / r.bar; });
    const int misses = static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [p](const Row &r) { return r.ours[p] > kOverBar * r.bar; }));
    const std::string path = paths[p].name + (paths[p].fastest ? " (fastest)" : "");
    std::printf("| %s | %zu | %.2fx | %zu B, %s | %.1f ns (%.1f ns) | %d |\n", path.c_str(), rows.size(),
                worst->ours[p] / worst->bar, worst->m, worst->place, worst->ours[p] * 1e9, worst->bar * 1e9, misses);
    char line[512];
    std::snprintf(line, sizeof line,
                  "- short fields on %s: worst %.2fx the bar (%zu B, %s); %d of %zu rows over the bound\n",
                  path.c_str(), worst->ours[p] / worst->bar, worst->m, worst->place, misses, rows.size());
    summary += line;
    all_misses += misses;
  }
  std::printf("\n%s- every row on every path within %.0fx the bar: %s (%d rows over)\n", summary.c_str(), kOverBar,
              all_misses ? "MISSED" : "met", all_misses);

  std::printf("\nEvery row (ns per call):\n\n");
  PrintRowsHead({"separator", "match"}, paths, refs, {"fastest over the bar", "within the bound"});
  for (const Row &r : rows) {
    std::printf("| %zu | %s |", r.m, r.place);
    PrintNsCells(paths, r.ours, r.refs, r.bar, kOverBar, 1);
  }
  return 0;
}

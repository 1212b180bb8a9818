// The search table: every text class, separator length and size, timed
// for our search on every path of the registry (the fastest first), its
// peers on this platform and the read pass, printed as
// a Markdown table of ratios with a summary against the targets. The same
// source runs natively and, built as the DLL is, under Wine.
//
// usage: search_table [--quick]   (--quick: sizes up to 64 KiB only, shorter rounds)
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_texts.h"
#include "brantlecove.h"
#include "searchers.h"
#include "timing.h"

namespace {

const size_t kSepLens[] = {1, 2, 3, 5, 9, SepMax};  // to the longest the host passes
const size_t kSizes[] = {64, 1 << 10, 64 << 10, 1 << 20, 16 << 20};
const double kTooShort = 50e-9;  // rows faster than this measure the clock, not the search

std::string SizeName(size_t n) {
  if (n >= (1 << 20)) return std::to_string(n >> 20) + " MiB";
  if (n >= (1 << 10)) return std::to_string(n >> 10) + " KiB";
  return std::to_string(n) + " B";
}

// A searcher of the table: ours on a path, or a peer.
struct Column {
  std::string name;
  bool one_byte_only, targeted;
  void *(*prepare)(const std::string &sep);
  std::function<long(void *, const std::string &, const std::string &)> search;
  void (*release)(void *prepared);
};

struct Row {
  TextClass cls;
  size_t sep_len, size;
  double read_pass, ours;
  std::vector<double> peers;  // seconds, or 0 where a peer does not apply
};

// The targets hold on texts of 64 KiB to 1 MiB.
bool Targeted(const Row &r) { return r.size >= (64 << 10) && r.size <= (1 << 20); }

}  // namespace

int main(int argc, char **argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  // Ours on the fastest path, then each other path of the registry as a
  // peer, then the platform's peers.
  const std::vector<OurPath> paths = OurPaths();
  SepPath fastest = FastestSepPath();
  std::vector<Column> peers;
  for (const OurPath &p : paths) {
    if (p.fastest) continue;
    peers.push_back({"ours, " + p.name + " path", false, true, NoPreparation,
                     [path = p.path](void *, const std::string &t, const std::string &s) { return OursFirst(path, t, s); },
                     NothingToRelease});
  }
  for (const Searcher &s : Peers()) peers.push_back({s.name, s.one_byte_only, s.targeted, s.prepare, s.search, s.release});

  std::vector<Row> rows;
  size_t total = 0, done = 0;
  for (size_t size : kSizes) total += !quick || size <= (64 << 10) ? 1 : 0;
  total *= kTextClassCount * (sizeof kSepLens / sizeof kSepLens[0]);
  for (int c = 0; c < kTextClassCount; ++c) {
    for (size_t sep_len : kSepLens) {
      for (size_t size : kSizes) {
        if (quick && size > (64 << 10)) continue;
        TextClass cls = static_cast<TextClass>(c);
        BenchText t = MakeText(cls, size, sep_len);
        long want = static_cast<long>(t.text.find(t.sep));
        if (want == static_cast<long>(std::string::npos)) want = -1;
        Row row{cls, sep_len, size, 0, 0, {}};
        if (OursFirst(fastest, t.text, t.sep) != want) {
          std::fprintf(stderr, "wrong result from our search: %s, %zu, %zu\n", TextClassName(cls), sep_len, size);
          return 1;
        }
        // The read pass, ours, then each peer that applies, timed in turns.
        std::vector<TimedOp> ops = {[&] { volatile long v = ReadPass(nullptr, t.text, t.sep); (void)v; },
                                    [&] { volatile long v = OursFirst(fastest, t.text, t.sep); (void)v; }};
        std::vector<void *> prepared;
        std::vector<int> slot;  // which op times each peer, or -1
        for (const Column &p : peers) {
          prepared.push_back(p.prepare(t.sep));
          if (p.one_byte_only && sep_len != 1) {
            slot.push_back(-1);
            continue;
          }
          if (p.search(prepared.back(), t.text, t.sep) != want) {
            std::fprintf(stderr, "%s gave a wrong result: %s, %zu, %zu\n", p.name.c_str(), TextClassName(cls), sep_len, size);
            return 1;
          }
          slot.push_back(static_cast<int>(ops.size()));
          ops.push_back([&, i = prepared.size() - 1, search = p.search] {
            volatile long v = search(prepared[i], t.text, t.sep);
            (void)v;
          });
        }
        std::vector<double> seconds = MedianSeconds(ops, quick ? 0.002 : 0.01);
        row.read_pass = seconds[0];
        row.ours = seconds[1];
        for (size_t i = 0; i < peers.size(); ++i) {
          row.peers.push_back(slot[i] < 0 ? 0 : seconds[static_cast<size_t>(slot[i])]);
          peers[i].release(prepared[i]);
        }
        rows.push_back(row);
        std::fprintf(stderr, "\r  search rows: %zu of %zu", ++done, total);
        std::fflush(stderr);
      }
    }
  }
  std::fprintf(stderr, "\n");

  std::printf("Each figure: time as a ratio to the read pass (every 16-byte block loaded and compared once), the "
              "median of %d runs. \"vs best\" is ours over the fastest peer in the row that the targets count. Rows under 50 ns are "
              "marked and left out of the targets. Adversarial classes are marked *.\n\n",
              kRepetitions);
  std::printf("| text | separator | size | read pass | ours | vs best |");
  for (const Column &p : peers) std::printf(" %s |", p.name.c_str());
  std::printf("\n|---|---|---|---|---|---|");
  for (size_t i = 0; i < peers.size(); ++i) std::printf("---|");
  std::printf("\n");
  int floor_misses = 0, peer_misses = 0, floor_rows = 0, peer_rows = 0;
  double worst_floor = 0, worst_peer = 0;
  std::string misses;
  for (const Row &r : rows) {
    double best = 0;
    for (size_t i = 0; i < r.peers.size(); ++i)
      if (peers[i].targeted && r.peers[i] > 0 && (best == 0 || r.peers[i] < best)) best = r.peers[i];
    bool short_row = r.ours < kTooShort;
    std::printf("| %s%s | %zu | %s | %.2f us%s | %.2fx | %.2fx |", TextClassName(r.cls), IsAdversarial(r.cls) ? " *" : "",
                r.sep_len, SizeName(r.size).c_str(), r.read_pass * 1e6, short_row ? " (too short to time)" : "",
                r.ours / r.read_pass, r.ours / best);
    for (double p : r.peers) p > 0 ? std::printf(" %.2fx |", p / r.read_pass) : std::printf(" - |");
    std::printf("\n");
    if (!Targeted(r) || short_row) continue;
    std::string where = std::string(TextClassName(r.cls)) + "/" + std::to_string(r.sep_len) + "/" + SizeName(r.size);
    if (!IsAdversarial(r.cls)) {
      ++floor_rows;
      worst_floor = std::max(worst_floor, r.ours / r.read_pass);
      if (r.ours > 2.0 * r.read_pass) ++floor_misses, misses += "  over 2x the read pass: " + where + "\n";
    }
    ++peer_rows;
    worst_peer = std::max(worst_peer, r.ours / best);
    if (r.ours > best) ++peer_misses, misses += "  slower than a peer: " + where + "\n";
  }
  std::printf("\nTargets, texts of 64 KiB to 1 MiB:\n");
  std::printf("- at most 2x the read pass on non-adversarial rows: %s (%d of %d rows met; worst %.2fx)\n",
              floor_misses ? "MISSED" : "met", floor_rows - floor_misses, floor_rows, worst_floor);
  std::printf("- at most 1.0x the best peer on every row: %s (%d of %d rows met; worst %.2fx)\n",
              peer_misses ? "MISSED" : "met", peer_rows - peer_misses, peer_rows, worst_peer);
  if (!misses.empty()) std::printf("\nRows that miss:\n%s", misses.c_str());
  return 0;
}

// The adversarial table: texts built to make the search slow, each family
// at every separator length from 1 to SepMax and at 64 KiB and 1 MiB, timed
// against a read pass and reference searches in the same run: Two-Way, a
// packed-pair filter verifying with Two-Way (references.h), and the
// platform's peers (glibc's memmem natively). Prints the worst row of each
// family, then every row. The same source runs natively and under Wine.
//
// usage: search_adversarial [--quick]   (--quick: 64 KiB only)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "brantlecove.h"
#include "references.h"
#include "searchers.h"
#include "sepfinder.h"
#include "timing.h"

namespace {

const size_t kSizes[] = {64 << 10, 1 << 20};
// At 1 MiB the tiles' wrong byte takes only these places, which keeps
// the run to a few minutes: the ends, their neighbours and the middle.
bool WrongByteAtFullSize(size_t w, size_t m) {
  return w <= 1 || w + 2 >= m || w == m / 2 || w + 1 == m / 2 || w == m / 2 + 1;
}
const double kTooShort = 50e-9;
// A row passes within this many read passes, or, where no reference
// reaches that, within kOverBest of the best reference.
const double kReadBound = 8.0, kOverBest = 1.5;

struct Rng {
  uint64_t state = 0x5EED;
  unsigned Below(unsigned n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state >> 33) % n);
  }
};

std::string Random(Rng &rng, const std::string &alphabet, size_t size) {
  std::string s(size, alphabet[0]);
  for (char &c : s) c = alphabet[rng.Below(static_cast<unsigned>(alphabet.size()))];
  return s;
}

std::string Letters(Rng &rng, size_t size) { return Random(rng, "abcdefghijklmnopqrstuvwxyz", size); }

std::string Tiled(const std::string &tile, size_t size) {
  std::string s;
  s.reserve(size + tile.size());
  while (s.size() < size) s += tile;
  s.resize(size);
  return s;
}

// The separator at the very end, so that a search reads the whole text.
void EndWith(std::string &text, const std::string &sep) {
  if (text.size() >= sep.size()) text.replace(text.size() - sep.size(), sep.size(), sep);
}

struct Case {
  std::string variant, text, sep;
};

struct Filter {
  size_t first, second;
};

Filter LibraryFilter(const std::string &sep) {
  SepFinder f;
  PrepareSep(&f, reinterpret_cast<const unsigned char *>(sep.data()), static_cast<int32_t>(sep.size()));
  return {static_cast<size_t>(f.rare_first), static_cast<size_t>(f.rare_second)};
}

// A place for a near miss's wrong byte that the filter does not look at,
// the last such, or the last byte when the filter covers all.
size_t Unfiltered(const std::string &sep) {
  const Filter f = LibraryFilter(sep);
  for (size_t w = sep.size(); w-- > 0;)
    if (w != f.first && w != f.second) return w;
  return sep.size() - 1;
}

std::string Digits(size_t m) {
  std::string s;
  for (size_t i = 0; i < m; ++i) s += static_cast<char>('0' + i % 10);
  return s;
}

// A burst of near misses that pass the filter, at an offset into letters,
// then a benign rest (letters) or one on which the portable skip search
// steps one byte at a time (the separator's last pair but one is "ee").
void Bursts(size_t m, size_t size, std::vector<Case> &out) {
  std::string sep = Digits(m);
  if (m >= 4) sep[m - 3] = sep[m - 2] = 'e';
  std::string miss = sep;
  miss[Unfiltered(sep)] = '#';
  struct Burst {
    size_t at, len;
  };
  for (const Burst b : {Burst{0, 1 << 10}, Burst{0, 4 << 10}, Burst{size / 4, size / 16}}) {
    for (bool skip_rest : {false, true}) {
      Rng rng;
      std::string text = Letters(rng, b.at) + Tiled(miss, b.len);
      text += skip_rest ? std::string(size - text.size(), 'e') : Letters(rng, size - text.size());
      EndWith(text, sep);
      out.push_back({"at " + std::to_string(b.at >> 10) + " KiB, " + std::to_string(b.len >> 10) + " KiB, then " +
                         (skip_rest ? "skip-1" : "letters"),
                     text, sep});
    }
  }
}

// The separator tiled with one byte wrong, at each place: one letter with
// one other in the middle, and digits.
void Tiles(size_t m, size_t size, std::vector<Case> &out) {
  std::string letter(m, 'a');
  letter[m / 2] = 'b';
  for (const std::string &sep : {letter, Digits(m)}) {
    for (size_t w = 0; w < m; ++w) {
      if (size > (64 << 10) && !WrongByteAtFullSize(w, m)) continue;
      std::string miss = sep;
      miss[w] = sep[w] == 'a' ? 'b' : sep[w] == 'b' ? 'a' : '#';
      std::string text = Tiled(miss, size);
      EndWith(text, sep);
      out.push_back({(sep == letter ? "a..b..a, wrong at " : "digits, wrong at ") + std::to_string(w), text, sep});
    }
  }
}

// 'b' every k-th byte among 'a's; the separator 'a...b...a' (a run of 'a's
// too long for the text) passes the filter on 'b' and an 'a' every k-th start.
void PairEveryK(size_t m, size_t size, std::vector<Case> &out) {
  std::string sep(m, 'a');
  sep[m / 2] = 'b';
  for (size_t k : {2u, 3u, 4u, 8u}) {
    std::string text = Tiled(std::string(k - 1, 'a') + "b", size);
    EndWith(text, sep);
    out.push_back({"every " + std::to_string(k), text, sep});
  }
}

// A text of one short period; the separator of the same period but for its
// last byte, or, in the first variant, of another period.
void Periodic(size_t m, size_t size, std::vector<Case> &out) {
  {
    std::string text = Tiled("aba", size), sep = Tiled("ab", m);
    EndWith(text, sep);
    out.push_back({"(ab)* on (aba)*", text, sep});
  }
  for (const std::string u : {"a", "ab", "aab", "abcd"}) {
    std::string sep = Tiled(u, m);
    const char want = sep[m - 1];
    sep[m - 1] = u.size() == 1 ? 'b' : u[0] != want ? u[0] : u[u.find_first_not_of(want)];
    std::string text = Tiled(u, size);
    EndWith(text, sep);
    out.push_back({"(" + u + ")*, last byte off", text, sep});
  }
}

// Random texts and separators over small alphabets.
void RandomSmall(size_t m, size_t size, std::vector<Case> &out) {
  for (const char *alphabet : {"ab", "acgt", "0123456789"}) {
    Rng rng;
    std::string sep = Random(rng, alphabet, m), text = Random(rng, alphabet, size);
    EndWith(text, sep);
    out.push_back({std::to_string(std::strlen(alphabet)) + " bytes", text, sep});
  }
}

// Bytes against the rank table: random texts over bytes the table calls
// equally rare (so the filter sits on the separator's ends), and a text of
// letters that is mostly the separator's own two filter bytes.
void AgainstRanks(size_t m, size_t size, std::vector<Case> &out) {
  for (const std::string &alphabet : {std::string("\x80\x81"), std::string("\x00\x80\xFF\x01", 4)}) {
    Rng rng;
    std::string sep = Random(rng, alphabet, m), text = Random(rng, alphabet, size);
    EndWith(text, sep);
    out.push_back({"random over " + std::to_string(alphabet.size()) + " rank-0 bytes", text, sep});
  }
  Rng rng;
  std::string sep = Letters(rng, m);
  const Filter f = LibraryFilter(sep);
  std::string text = Letters(rng, size);
  for (char &c : text)
    if (rng.Below(4) != 0) c = sep[rng.Below(2) ? f.first : f.second];
  EndWith(text, sep);
  out.push_back({"letters, mostly the filter bytes", text, sep});
}

struct Family {
  const char *name;
  void (*make)(size_t m, size_t size, std::vector<Case> &out);
};

const Family kFamilies[] = {{"burst", Bursts},           {"tiles", Tiles},         {"pair_every_k", PairEveryK},
                            {"periodic", Periodic},      {"random_small", RandomSmall}, {"against_ranks", AgainstRanks}};

std::string SizeName(size_t n) { return n >= (1 << 20) ? std::to_string(n >> 20) + " MiB" : std::to_string(n >> 10) + " KiB"; }

struct Row {
  const char *family;
  std::string variant;
  size_t m, size;
  long at;
  double read_pass, ours, portable, best_ref, best_peer;  // best_peer: fastest of every other search
  std::vector<double> refs;
};

bool Passes(const Row &r) {
  if (r.ours <= kReadBound * r.read_pass) return true;
  return r.best_ref > kReadBound * r.read_pass && r.ours <= kOverBest * r.best_ref;
}

}  // namespace

int main(int argc, char **argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  // The references the bound counts, then the other peers, which count
  // only for "faster than every peer".
  std::vector<Searcher> refs = {{"Two-Way", false, true, NoPreparation, RefTwoWay, NothingToRelease},
                                {"pair + Two-Way", false, true, NoPreparation, RefPairTwoWay, NothingToRelease}};
  size_t ref_count = refs.size();
  for (const Searcher &s : Peers()) {
    if (!s.targeted) continue;
    if (std::strcmp(s.name, "memmem") == 0) refs.insert(refs.begin() + static_cast<long>(ref_count++), s);
    else refs.push_back(s);
  }

  std::vector<Row> rows;
  for (const Family &fam : kFamilies) {
    for (size_t size : kSizes) {
      if (quick && size > (64 << 10)) continue;
      for (size_t m = 1; m <= SepMax; ++m) {
        std::vector<Case> cases;
        fam.make(m, size, cases);
        for (const Case &c : cases) {
          size_t found = c.text.find(c.sep);
          const long want = found == std::string::npos ? -1 : static_cast<long>(found);
          if (OursBest(nullptr, c.text, c.sep) != want || OursPortable(nullptr, c.text, c.sep) != want) {
            std::fprintf(stderr, "wrong result from our search: %s, %s, %zu, %zu\n", fam.name, c.variant.c_str(), m,
                         size);
            return 1;
          }
          std::vector<TimedOp> ops = {[&] { volatile long v = ReadPass(nullptr, c.text, c.sep); (void)v; },
                                      [&] { volatile long v = OursBest(nullptr, c.text, c.sep); (void)v; },
                                      [&] { volatile long v = OursPortable(nullptr, c.text, c.sep); (void)v; }};
          std::vector<int> slot;
          for (const Searcher &p : refs) {
            if (p.one_byte_only && m != 1) {
              slot.push_back(-1);
              continue;
            }
            if (p.search(nullptr, c.text, c.sep) != want) {
              std::fprintf(stderr, "%s gave a wrong result: %s, %s, %zu\n", p.name, fam.name, c.variant.c_str(), m);
              return 1;
            }
            slot.push_back(static_cast<int>(ops.size()));
            ops.push_back([&, search = p.search] { volatile long v = search(nullptr, c.text, c.sep); (void)v; });
          }
          const std::vector<double> t = MinimumSeconds(ops, 0.002);
          Row r{fam.name, c.variant, m, size, want, t[0], t[1], t[2], 0, t[2], {}};
          for (size_t i = 0; i < refs.size(); ++i) {
            const double s = slot[i] < 0 ? 0 : t[static_cast<size_t>(slot[i])];
            r.refs.push_back(s);
            if (s <= 0) continue;
            if (i < ref_count && (r.best_ref == 0 || s < r.best_ref)) r.best_ref = s;
            r.best_peer = std::min(r.best_peer, s);
          }
          rows.push_back(r);
        }
        std::fprintf(stderr, "\r  %s, %s: %zu rows", fam.name, SizeName(size).c_str(), rows.size());
        std::fflush(stderr);
      }
    }
  }
  std::fprintf(stderr, "\n");

  std::printf("Each figure: time over the read pass (every 16-byte block loaded and compared once), the minimum of %d "
              "runs. A row passes at most %.0fx the read pass or, where no reference reaches %.0fx, at most %.1fx the "
              "best reference (",
              kRepetitions, kReadBound, kReadBound, kOverBest);
  for (size_t i = 0; i < ref_count; ++i) std::printf("%s%s", i ? ", " : "", refs[i].name);
  std::printf("). Rows under 50 ns are left out of the worst.\n\n");
  std::printf("| family | rows | worst over read pass | where | best reference there | worst over best reference | "
              "where | rows that miss | portable path's worst | faster than every peer |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  std::string summary;
  int all_misses = 0;
  for (const Family &fam : kFamilies) {
    const Row *worst = nullptr, *worst_vs = nullptr;
    int n = 0, misses = 0, beats = 0;
    double portable_worst = 0;
    for (const Row &r : rows) {
      if (r.family != fam.name || r.ours < kTooShort) continue;
      ++n;
      misses += !Passes(r);
      beats += r.ours < r.best_peer;
      portable_worst = std::max(portable_worst, r.portable / r.read_pass);
      if (!worst || r.ours / r.read_pass > worst->ours / worst->read_pass) worst = &r;
      if (!worst_vs || r.ours / r.best_ref > worst_vs->ours / worst_vs->best_ref) worst_vs = &r;
    }
    if (!worst) continue;
    auto where = [](const Row &r) { return r.variant + ", " + std::to_string(r.m) + " B, " + SizeName(r.size); };
    std::printf("| %s | %d | %.2fx | %s | %.2fx | %.2fx | %s | %d | %.2fx | %d of %d |\n", fam.name, n,
                worst->ours / worst->read_pass, where(*worst).c_str(), worst->best_ref / worst->read_pass,
                worst_vs->ours / worst_vs->best_ref, where(*worst_vs).c_str(), misses, portable_worst, beats, n);
    char line[512];
    std::snprintf(line, sizeof line, "- worst of %s: %.2fx the read pass (%s; best reference %.2fx); %d of %d rows miss\n",
                  fam.name, worst->ours / worst->read_pass, where(*worst).c_str(), worst->best_ref / worst->read_pass,
                  misses, n);
    summary += line;
    all_misses += misses;
  }
  std::printf("\n%s- every row within %.0fx the read pass, or %.1fx the best reference where none reaches that: %s\n",
              summary.c_str(), kReadBound, kOverBest, all_misses ? "MISSED" : "met");

  std::printf("\nEvery row:\n\n| family | variant | separator | size | match at | read pass | ours | portable |");
  for (const Searcher &p : refs) std::printf(" %s |", p.name);
  std::printf(" passes |\n|---|---|---|---|---|---|---|---|");
  for (size_t i = 0; i < refs.size(); ++i) std::printf("---|");
  std::printf("---|\n");
  for (const Row &r : rows) {
    std::printf("| %s | %s | %zu | %s | %ld | %.2f us | %.2fx | %.2fx |", r.family, r.variant.c_str(), r.m,
                SizeName(r.size).c_str(), r.at, r.read_pass * 1e6, r.ours / r.read_pass, r.portable / r.read_pass);
    for (double s : r.refs) s > 0 ? std::printf(" %.2fx |", s / r.read_pass) : std::printf(" - |");
    std::printf(" %s |\n", r.ours < kTooShort ? "too short" : Passes(r) ? "yes" : "NO");
  }
  return 0;
}

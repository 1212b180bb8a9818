// Whole calls through the real DLL under Wine, beside the copies the host
// itself must make for such a call, timed in the same process; then a
// piece-N call on a short field whose separator comes first, by the
// separator's length: what the separator's set-up adds to a call.
//
// usage: wine_calls [--quick] [PATH-TO-DLL]   (default: brantlecove.dll beside it;
//                                              --quick: lengths 1, 2, 3, 8 and SepMax)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brantlecove.h"
#include "entry.h"
#include "hostmem.h"
#include "simhost.h"
#include "timing.h"

namespace {

std::string SizeName(size_t n) {
  if (n >= (1 << 20)) return std::to_string(n >> 20) + " MiB";
  return std::to_string(n >> 10) + " KiB";
}

// What any host does for a next-piece call: the field into a movable
// block, then the piece and the rest out of it.
void HostCopies(const std::string &field, std::string &piece, std::string &rest) {
  const size_t half = field.size() / 2;
  XPHandle block = HostAllocBlock(static_cast<int32_t>(field.size()) + 4);
  char *p = static_cast<char *>(HostLockBlock(block));
  std::memcpy(p + 4, field.data(), field.size());
  HostUnlockBlock(block);
  p = static_cast<char *>(HostLockBlock(block));
  piece.assign(p + 4, half);
  rest.assign(p + 4 + half + 1, field.size() - half - 1);
  HostUnlockBlock(block);
  HostFreeBlock(block);
}

// From 1 byte to SepMax a call may grow by this much.
const double kGrowthBound = 1.10;

// Piece 1 of a 1 KiB field that starts with the separator: the call
// prepares the separator and finds it at once.
int ShortFieldCalls(BrantlecoveEntry entry, bool quick) {
  std::vector<size_t> lengths;
  for (size_t m = 1; m <= SepMax; ++m)
    if (!quick || m == 1 || m == 2 || m == 3 || m == 8 || m == SepMax) lengths.push_back(m);
  std::printf("\nA piece-N call (N = 1) on a field of 1 KiB whose separator (digits) comes first, by the separator's "
              "length; the lengths timed in turns, the fastest of %d runs. From 1 to %d bytes a call may grow by at "
              "most %.0f%%.\n\n",
              kRepetitions, static_cast<int>(SepMax), (kGrowthBound - 1) * 100);
  std::printf("| separator | piece-N call | over 1 byte |\n|---|---|---|\n");
  std::vector<SimHost> hosts;
  for (size_t m : lengths) {
    std::string sep;
    for (size_t i = 0; i < m; ++i) sep += static_cast<char>('0' + i % 10);
    hosts.push_back(SimHostFor(sep + std::string((1 << 10) - m, 'x'), sep, 1));
  }
  std::vector<TimedOp> ops;
  for (SimHost &host : hosts) ops.push_back([&host, entry] { SimHostRun(host, entry); });
  std::fprintf(stderr, "\r  short-field calls");
  const std::vector<double> calls = MinimumSeconds(ops, 0.02);
  for (const SimHost &host : hosts)
    if (!host.piece.empty() || !host.faults.empty()) return std::fprintf(stderr, "\nwrong piece 1\n"), 1;
  const double one = calls.front(), longest = calls.back();
  for (size_t i = 0; i < lengths.size(); ++i)
    std::printf("| %zu | %.2f us | %.2fx |\n", lengths[i], calls[i] * 1e6, calls[i] / one);
  std::printf("\n- a piece-N call on 1 KiB at %d bytes within %.0f%% of 1 byte: %s (%.2fx)\n",
              static_cast<int>(SepMax), (kGrowthBound - 1) * 100, longest <= kGrowthBound * one ? "met" : "MISSED",
              longest / one);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  if (quick) --argc, ++argv;
  std::string error;
  BrantlecoveEntry entry = DllEntry(argc > 1 ? argv[1] : "brantlecove.dll", &error);
  if (entry == nullptr) {
    std::fprintf(stderr, "wine_calls: %s\n", error.c_str());
    return 1;
  }
  std::printf("Whole calls through the DLL's export, on a field whose one separator (',') lies halfway; the median "
              "of %d runs. The host's copies are the field into a movable block and the piece and the rest out of "
              "it, which any host makes; the simulated host adds its own call log and checks.\n\n",
              kRepetitions);
  std::printf("| field | host's copies | next-piece call | piece-N call (N = 2) | next-piece / copies |\n");
  std::printf("|---|---|---|---|---|\n");
  for (size_t size : {size_t{1} << 10, size_t{64} << 10, size_t{1} << 20, size_t{16} << 20}) {
    std::fprintf(stderr, "\r  calls: field of %s", SizeName(size).c_str());
    std::string field(size, 'x');
    field[size / 2] = ',';
    std::string piece, rest;
    double copies = MedianSeconds([&] { HostCopies(field, piece, rest); });

    SimHost next = SimHostFor(field, ",");
    double refill = MedianSeconds([&] { next.fields[0].value.assign(field); });
    double next_call = MedianSeconds([&] {
      next.fields[0].value.assign(field);
      SimHostRun(next, entry);
    }) - refill;
    if (next.piece.size() != size / 2 || !next.faults.empty()) return std::fprintf(stderr, "\nwrong next piece\n"), 1;

    SimHost nth = SimHostFor(field, ",", 2);
    double piece_call = MedianSeconds([&] { SimHostRun(nth, entry); });
    if (nth.piece.size() != size - size / 2 - 1) return std::fprintf(stderr, "\nwrong piece 2\n"), 1;

    std::printf("| %s | %.2f us | %.2f us | %.2f us | %.2fx |\n", SizeName(size).c_str(), copies * 1e6,
                next_call * 1e6, piece_call * 1e6, next_call / copies);
  }
  std::fprintf(stderr, "\n");
  if (ShortFieldCalls(entry, quick) != 0) return 1;
  std::fprintf(stderr, "\n");
  return 0;
}

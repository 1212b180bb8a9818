// Soak: a few hundred thousand calls of both modes on varied fields. Prints
// a digest of every outcome at checkpoints, so two builds can be compared
// line by line, and fails if blocks grow or, with --check-memory, process
// memory does.
#include <cstdint>
#include <cstdio>
#include <string>

#include "harness.h"
#include "libtest.h"
#include "procmem.h"
#include "rng.h"

namespace {

struct Digest {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  void Add(const std::string &bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001B3ull;
    h = (h ^ 0xFF) * 0x100000001B3ull;
  }
};

// The last is longer than the host passes, which cuts it to SepMax.
const std::string kSeps[] = {",", ";", ",;", "ab", "\xFF", "aaaa",
                             std::string("0123456789abcdefghijklmnopqrstuvwxyz").substr(0, SepMax + 7)};

// Fields across the zero-fill limit are rarer in next-piece mode, where
// consuming one takes thousands of calls.
std::string RandomField(Rng &rng, bool next_piece) {
  static const char kAlphabet[] = {'a', 'b', ',', ';', '\0', '\xFF', 'x'};
  uint32_t len = rng.Below(next_piece ? 512 : 16) == 0 ? XPZeroFillLimit - 192 + rng.Below(4000) : rng.Below(200);
  std::string field(len, 'x');
  for (char &c : field) c = kAlphabet[rng.Below(sizeof kAlphabet)];
  return field;
}

}  // namespace

int main(int argc, char **argv) {
  const bool check_memory = argc > 1 && std::string(argv[1]) == "--check-memory";
  const long kCalls = 300000, kCheckpoint = 50000;
  Rng rng{12061};
  Digest digest;
  long calls = 0, next_checkpoint = kCheckpoint, faults = 0;
  long blocks_start = 0, memory_start = 0;
  while (calls < kCalls) {
    std::string sep = kSeps[rng.Below(sizeof kSeps / sizeof kSeps[0])];
    bool next_piece = rng.Below(2) == 0;
    std::string field = RandomField(rng, next_piece);
    SimHost host = next_piece ? SimHostFor(field, sep)
                              : SimHostFor(field, sep, static_cast<double>(rng.Below(14)) - 5.0);
    host.fetch = rng.Below(2) == 0 ? SimFetch::ResizeGiven : SimFetch::ReplaceHandle;
    do {  // next-piece mode consumes the whole field
      SimHostRun(host, LibraryEntry());
      faults += static_cast<long>(host.faults.size());
      digest.Add(SimOutcome(host) + "|" + host.fields[0].value);
      ++calls;
    } while (next_piece && host.result == SimResult::Piece && !host.fields[0].value.empty());

    if (calls >= next_checkpoint) {
      std::printf("checkpoint %ld digest %016llx\n", next_checkpoint, static_cast<unsigned long long>(digest.h));
      std::fflush(stdout);
      if (next_checkpoint == kCheckpoint) {  // after warm-up, and after stdout has its buffer
        blocks_start = LiveBlocks();
        memory_start = ProcessMemoryBytes();
      }
      next_checkpoint += kCheckpoint;
    }
  }
  long blocks_end = LiveBlocks(), memory_end = ProcessMemoryBytes();
  std::fprintf(stderr, "calls %ld, host faults %ld, live blocks %ld -> %ld, process memory %ld -> %ld KiB\n", calls,
               faults, blocks_start, blocks_end, memory_start / 1024, memory_end / 1024);
  // Process memory is only meaningful without a sanitizer's quarantine.
  bool flat = blocks_end == blocks_start && (!check_memory || memory_end - memory_start < 4L * 1024 * 1024);
  return faults == 0 && flat ? 0 : 1;
}

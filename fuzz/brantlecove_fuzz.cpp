// Fuzz target: decodes its input into a whole call (field bytes, arguments,
// message, a failing allocation, resize or lock, the host's way of handing
// the field over, a fetch of it that fails, and the shape of its block),
// runs it through the simulated host, and holds the outcome to the
// reference model and the handle accounting.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kXPUtil_standin.h"
#include "libtest.h"
#include "model.h"
#include "sepfinder.h"
#include "simhost.h"

namespace {

const double kSpecial[] = {0.0, -0.0, 1.0, 2.0, 3.0, -1.0, -2.0, 1.9, -0.5, -1.9, 65537.0, 40000.0, 32768.0,
                           2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 3e9, -3e9, 1e300,
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), 5e-324};

double PieceNumber(FuzzedDataProvider &in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return kSpecial[in.ConsumeIntegralInRange<size_t>(0, std::size(kSpecial) - 1)];
    case 1: return static_cast<double>(in.ConsumeIntegralInRange(-8, 8));
    case 2: return in.ConsumeFloatingPoint<double>();
    default: {
      uint64_t bits = in.ConsumeIntegral<uint64_t>();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
  }
}

std::string FieldBytes(FuzzedDataProvider &in) {
  std::string bytes = in.ConsumeRandomLengthString(64);
  // Sometimes grow the field across the zero-fill limit.
  if (!bytes.empty() && in.ConsumeBool()) {
    size_t target = in.ConsumeIntegralInRange<size_t>(XPZeroFillLimit - 12, XPZeroFillLimit + 108);
    std::string grown;
    while (grown.size() < target) grown += bytes;
    grown.resize(target);
    bytes = grown;
  }
  return bytes;
}

// How the host's block departs from the value's length + 4: its size, and
// its length word, which a real host keeps inside the block.
struct BlockShape {
  int size_kind;  // -1: as the value needs; 0: exact; 1: slack; 2: smaller than a length word
  int32_t size_arg;
  int word_kind;  // 0: negative; 1: past the block's end; 2: inside it; 3: INT32_MAX
  int32_t word_arg;
};

BlockShape DecodeBlockShape(FuzzedDataProvider &in) {
  if (in.ConsumeIntegralInRange(0, 31) != 0) return {-1, 0, 0, 0};
  BlockShape shape;
  shape.size_kind = in.ConsumeIntegralInRange(0, 2);
  shape.size_arg = in.ConsumeIntegralInRange(0, 64);
  shape.word_kind = in.ConsumeIntegralInRange(0, 3);
  shape.word_arg = in.ConsumeIntegral<int32_t>();
  return shape;
}

void ApplyBlockShape(const BlockShape &shape, const std::string &sep, SimField *field) {
  if (shape.size_kind < 0) return;
  const int32_t exact = static_cast<int32_t>(field->value.size()) + 4;
  const int32_t block = shape.size_kind == 2 ? shape.size_arg % 4 : exact + (shape.size_kind == 1 ? shape.size_arg : 0);
  field->block_size = block;
  // Slack of the separator's bytes shows any read of it in the outcome.
  field->slack_fill = sep.empty() ? ',' : sep[0];
  const uint32_t arg = static_cast<uint32_t>(shape.word_arg);
  switch (shape.word_kind) {
    case 0: field->len_word = static_cast<int32_t>(arg | 0x80000000u); break;
    case 1: field->len_word = block - 4 + 1 + static_cast<int32_t>(arg % 4096); break;
    case 2: field->len_word = block >= 4 ? static_cast<int32_t>(arg % static_cast<uint32_t>(block - 3)) : 0; break;
    default: field->len_word = INT32_MAX; break;
  }
}

Scenario Decode(FuzzedDataProvider &in) {
  Scenario s;
  s.host.fields = {{"f", ""}};
  SimField &field = s.host.fields[0];
  uint16_t high = in.ConsumeIntegral<uint16_t>();
  s.msg = in.ConsumeIntegralInRange(0, 7) != 0 ? (static_cast<HostSlot>(high) << 16) + 1 : static_cast<HostSlot>(high);
  int count = in.ConsumeIntegralInRange(0, 4);
  // One byte, as the bool it once was, so that the corpus keeps its
  // meaning: its low bit picks the way of handing over, and 1 in 16 of the
  // others has the fetch run short of memory.
  const uint8_t fetch = in.ConsumeIntegral<uint8_t>();
  s.host.fetch = (fetch & 1) != 0 ? SimFetch::ResizeGiven : SimFetch::ReplaceHandle;
  field.fetch_fails = (fetch >> 1) % 16 == 15;
  s.fault_op = in.ConsumeIntegralInRange(-1, static_cast<int>(LibOpCount) - 1);
  s.fault_k = in.ConsumeIntegralInRange(1, 3);
  const HostSlot highs[] = {0, 0x10000, 0x7FFF0000, 0xFFFF};
  s.host.ref_high_bits = highs[in.ConsumeIntegralInRange(0, 3)];
  int name_kind = in.ConsumeIntegralInRange(0, 7);
  std::string name = name_kind == 0 ? "" : name_kind == 1 ? "g" : "f";
  // The longest name, and a longer one that the host cuts to it.
  if (name_kind == 2) field.name = name = std::string(FieldNameMax, 'n');
  if (name_kind == 3) name = std::string(FieldNameMax + 73, 'n'), field.name = name.substr(0, FieldNameMax);
  // Separators run past the longest, which the host cuts.
  std::string sep = in.ConsumeRandomLengthString(SepMax + 7);
  if (in.ConsumeIntegralInRange(0, 15) == 0) field.reported_len = in.ConsumeIntegralInRange(0, 9);
  BlockShape shape = DecodeBlockShape(in);
  double piece = PieceNumber(in);
  field.value = in.ConsumeBool() ? FieldBytes(in) : in.ConsumeRemainingBytesAsString();
  ApplyBlockShape(shape, sep, &field);

  std::vector<SimArg> args = {SimText(name), SimText(sep), SimNumber(piece), SimNumber(1)};
  s.host.args.assign(args.begin(), args.begin() + count);
  return s;
}

const char *ResultName(SimResult r) {
  return r == SimResult::Piece ? "piece" : r == SimResult::Empty ? "empty result" : "no result";
}

[[noreturn]] void Diverged(const Scenario &s, const SimHost &host, const Expected &want, const char *what) {
  std::fprintf(stderr, "divergence: %s\n  msg %lld, %zu args, fault op %d call %d, %s\n", what,
               static_cast<long long>(s.msg), s.host.args.size(), s.fault_op, s.fault_k,
               s.host.fetch == SimFetch::ResizeGiven ? "host resizes" : "host replaces");
  if (s.host.fields[0].fetch_fails) std::fprintf(stderr, "  the host's fetch fails\n");
  std::fprintf(stderr, "  field \"%s\"\n", SimEscape(s.host.fields[0].value.substr(0, 200)).c_str());
  if (s.host.args.size() > 1) std::fprintf(stderr, "  separator \"%s\"\n", SimEscape(s.host.args[1].text).c_str());
  if (s.host.args.size() > 2) std::fprintf(stderr, "  piece %.17g\n", SimArgNumber(s.host.args[2]));
  std::fprintf(stderr, "  got %s \"%s\", field \"%s\"\n", ResultName(host.result), SimEscape(host.piece).c_str(),
               SimEscape(host.fields[0].value.substr(0, 200)).c_str());
  std::fprintf(stderr, "  want %s \"%s\", field \"%s\"\n", ResultName(want.result), SimEscape(want.piece).c_str(),
               SimEscape(want.field_after.substr(0, 200)).c_str());
  for (const std::string &f : host.faults) std::fprintf(stderr, "  host: %s\n", f.c_str());
  std::abort();
}

// Every search path on the field's bytes and the separator as given, whole
// and from every start of the first few, and its count of them, against
// the plain scan.
void CheckSearchPaths(const std::string &text, const std::string &sep) {
  if (sep.empty() || sep.size() > 64) return;
  std::vector<unsigned char> t(text.begin(), text.end()), s(sep.begin(), sep.end());
  int count;
  const SepPathInfo *paths = SepPaths(&count);
  for (const SepPathInfo *path = paths; path < paths + count; ++path) {
    if (!path->available()) continue;
    SepFinder finder;
    PrepareSepOn(&finder, s.data(), static_cast<int32_t>(s.size()), path->path);
    for (size_t from = 0; from <= t.size() && from < 4; ++from) {
      size_t want = text.find(sep, from);
      const unsigned char *got = FindSep(finder, t.data() + from, static_cast<int32_t>(t.size() - from));
      if ((got == nullptr ? std::string::npos : static_cast<size_t>(got - t.data())) != want) {
        std::fprintf(stderr, "divergence: the %s search from %zu\n  text \"%s\"\n  separator \"%s\"\n",
                     path->name, from, SimEscape(text).c_str(), SimEscape(sep).c_str());
        std::abort();
      }
    }
    // The walk that counts, against counting with the plain scan.
    int64_t want_count = 0;
    for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at + sep.size())) ++want_count;
    if (CountSeps(finder, t.data(), static_cast<int32_t>(t.size())) != want_count) {
      std::fprintf(stderr, "divergence: the %s count\n  text \"%s\"\n  separator \"%s\"\n", path->name,
                   SimEscape(text).c_str(), SimEscape(sep).c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  Scenario s = Decode(in);
  Expected want = Model(s);
  if (s.host.args.size() >= 2) CheckSearchPaths(s.host.fields[0].value, s.host.args[1].text);

  SimHost host = s.host;
  ResetLibraryFaults();
  if (s.fault_op >= 0) FailLibraryCall(static_cast<LibMemOp>(s.fault_op), s.fault_k);
  SimHostRun(host, LibraryEntry(), s.msg);
  ResetLibraryFaults();

  if (!host.faults.empty()) Diverged(s, host, want, "the host saw the protocol broken");
  if (LiveBlocks() != 0) Diverged(s, host, want, "blocks left alive");
  if (XPStandInLockedBlocks() != 0) Diverged(s, host, want, "blocks left locked");
  if (host.result != want.result || host.piece != want.piece) Diverged(s, host, want, "wrong result");
  if (host.fields[0].value != want.field_after) Diverged(s, host, want, "wrong field");
  if (host.result_sets != (want.result == SimResult::None ? 0 : 1)) Diverged(s, host, want, "result set more than once");
  const int32_t exact = static_cast<int32_t>(host.piece.size()) + 4;
  if (host.result == SimResult::Piece && host.result_block != exact && host.result_block != exact + host.fetch_slack)
    Diverged(s, host, want, "result block neither length + 4 nor the host's own");
  return 0;
}

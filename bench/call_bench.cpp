// Whole calls through the simulated host, beside what the work
// fundamentally costs, and the cost of handing out every piece of a field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "kXPUtil_standin.h"
#include "simhost.h"

namespace {

// Pieces of 1000 letters between commas: a realistic shape for the scaling
// runs, and the first comma halfway for the single calls.
std::string Field(size_t size, size_t piece) {
  std::string field(size, 'x');
  for (size_t i = piece; i < size; i += piece + 1) field[i] = ',';
  return field;
}

void Relaxed() { XPStandInSetStrict(false); }

// One next-piece call on a field whose first separator is halfway.
void BM_NextPieceCall(benchmark::State &state) {
  Relaxed();
  const size_t size = static_cast<size_t>(state.range(0));
  std::string field(size, 'x');
  field[size / 2] = ',';
  SimHost host = SimHostFor(field, ",");
  for (auto _ : state) {
    host.fields[0].value = field;
    auto start = std::chrono::steady_clock::now();
    SimHostRun(host, Brantlecove);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (host.piece.size() != size / 2) state.SkipWithError("wrong piece");
}

// Piece 2 of the same field: the second half.
void BM_PieceNCall(benchmark::State &state) {
  Relaxed();
  const size_t size = static_cast<size_t>(state.range(0));
  std::string field(size, 'x');
  field[size / 2] = ',';
  SimHost host = SimHostFor(field, ",", 2);
  for (auto _ : state) SimHostRun(host, Brantlecove);
  if (host.piece.size() != size - size / 2 - 1) state.SkipWithError("wrong piece");
}

// The work itself: find the separator, move the rest down.
void BM_Baseline(benchmark::State &state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::string field(size, 'x');
  field[size / 2] = ',';
  std::vector<char> buf(field.begin(), field.end());
  for (auto _ : state) {
    const char *m = static_cast<const char *>(memmem(buf.data(), buf.size(), ",", 1));
    size_t rest = size - static_cast<size_t>(m - buf.data()) - 1;
    std::memmove(buf.data(), m + 1, rest);
    benchmark::DoNotOptimize(buf.data());
    buf[size / 2] = ',';  // a store, so the next search finds the same
  }
}

// The baseline plus the copies the host protocol itself demands: the host
// writes the field into our handle and copies the piece and the rest out.
void BM_ProtocolFloor(benchmark::State &state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::string field(size, 'x');
  field[size / 2] = ',';
  std::vector<char> handle(size), piece(size), rest(size);
  for (auto _ : state) {
    std::memcpy(handle.data(), field.data(), size);
    const char *m = static_cast<const char *>(memmem(handle.data(), size, ",", 1));
    size_t piece_len = static_cast<size_t>(m - handle.data()), rest_len = size - piece_len - 1;
    std::memcpy(piece.data(), handle.data(), piece_len);
    std::memmove(handle.data(), m + 1, rest_len);
    std::memcpy(rest.data(), handle.data(), rest_len);
    benchmark::DoNotOptimize(rest.data());
  }
}

void CallSizes(benchmark::internal::Benchmark *b) {
  for (long size = 1L << 10; size <= 16L << 20; size *= 4) b->Arg(size);
  b->MinTime(0.1);
}

// Every piece of an n-byte field, in each mode.
void BM_AllPiecesNext(benchmark::State &state) {
  Relaxed();
  const std::string field = Field(static_cast<size_t>(state.range(0)), 1000);
  long pieces = 0;
  for (auto _ : state) {
    SimHost host = SimHostFor(field, ",");
    pieces = 0;
    do {
      SimHostRun(host, Brantlecove);
      ++pieces;
    } while (!host.fields[0].value.empty());
  }
  state.counters["pieces"] = static_cast<double>(pieces);
}

void BM_AllPiecesN(benchmark::State &state) {
  Relaxed();
  const std::string field = Field(static_cast<size_t>(state.range(0)), 1000);
  long pieces = 0;
  for (auto _ : state) {
    SimHost host = SimHostFor(field, ",", 1);
    for (pieces = 0;; ++pieces) {
      host.args[2] = SimNumber(static_cast<double>(pieces + 1));
      SimHostRun(host, Brantlecove);
      if (host.result != SimResult::Piece) break;
    }
  }
  state.counters["pieces"] = static_cast<double>(pieces);
}

void ScalingSizes(benchmark::internal::Benchmark *b) {
  for (long size = 1L << 10; size <= 4L << 20; size *= 4) b->Arg(size);
  b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

BENCHMARK(BM_NextPieceCall)->Name("call/next_piece")->Apply(CallSizes)->UseManualTime();
BENCHMARK(BM_PieceNCall)->Name("call/piece_n")->Apply(CallSizes);
BENCHMARK(BM_Baseline)->Name("call/baseline")->Apply(CallSizes);
BENCHMARK(BM_ProtocolFloor)->Name("call/protocol_floor")->Apply(CallSizes);
BENCHMARK(BM_AllPiecesNext)->Name("scaling/next_piece")->Apply(ScalingSizes);
BENCHMARK(BM_AllPiecesN)->Name("scaling/piece_n")->Apply(ScalingSizes);

}  // namespace

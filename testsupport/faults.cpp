// Arming and counting of injected failures, for either back end. Atomic,
// so that calls on several threads keep the counts whole; faults are armed
// only while one thread calls.
#include "faults.h"

#include <atomic>

namespace {

std::atomic<int> fail_at[LibOpCount];
std::atomic<int> calls[LibOpCount];
std::atomic<int> first_refused[LibOpCount];

// A ring of the last calls on this thread: bounded, so that the soak and
// the fuzzer can run without ever clearing it.
enum { kKeptCalls = 32 };
thread_local LibBlockCall kept[kKeptCalls];
thread_local int kept_total;

}  // namespace

bool LibraryCallFails(LibMemOp op) {
  int k = calls[op].fetch_add(1, std::memory_order_relaxed) + 1;
  int armed = fail_at[op].load(std::memory_order_relaxed);
  return armed != 0 && k == armed;
}

void NoteLibraryCallRefused(LibMemOp op) {
  int none = 0;
  first_refused[op].compare_exchange_strong(none, calls[op].load(std::memory_order_relaxed));
}

void FailLibraryCall(LibMemOp op, int k) {
  fail_at[op] = k;
  calls[op] = 0;
}

void ResetLibraryFaults() {
  for (int op = 0; op < LibOpCount; ++op) fail_at[op] = calls[op] = first_refused[op] = 0;
}

int LibraryCalls(LibMemOp op) { return calls[op]; }

int LibraryCallFirstRefused(LibMemOp op) { return first_refused[op]; }

void NoteLibraryBlockCall(LibMemOp op, XPHandle handle, int32_t size) {
  kept[kept_total++ % kKeptCalls] = {op, handle, size};
}

void ClearLibraryBlockCalls() { kept_total = 0; }

int LibraryBlockCallCount() { return kept_total < kKeptCalls ? kept_total : kKeptCalls; }

LibBlockCall LibraryBlockCallAt(int i) { return kept[(kept_total - LibraryBlockCallCount() + i) % kKeptCalls]; }

LibBlockCall LastLibraryBlockCall(XPHandle handle) {
  for (int i = LibraryBlockCallCount() - 1; i >= 0; --i)
    if (LibraryBlockCallAt(i).handle == handle) return LibraryBlockCallAt(i);
  return {LibOpCount, nullptr, -1};
}

// Arming and counting of injected failures, for either back end.
#include "faults.h"

namespace {

int fail_at[LibOpCount];
int calls[LibOpCount];

}  // namespace

bool LibraryCallFails(LibMemOp op) {
  ++calls[op];
  return fail_at[op] != 0 && calls[op] == fail_at[op];
}

void FailLibraryCall(LibMemOp op, int k) {
  fail_at[op] = k;
  calls[op] = 0;
}

void ResetLibraryFaults() {
  for (int op = 0; op < LibOpCount; ++op) fail_at[op] = calls[op] = 0;
}

int LibraryCalls(LibMemOp op) { return calls[op]; }

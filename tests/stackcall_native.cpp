// Natively the calling convention fixes the alignment; there is only one.
#include "stackcall.h"

std::vector<int> StackResiduesToTry() { return {kCompilerAligned}; }

bool CallEntryOnStack(BrantlecoveEntry entry, HostSlot msg, HostCallback cb, int) {
  entry(msg, 0, 0, 0, 0, cb);
  return true;
}

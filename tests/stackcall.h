// Calls the entry from a stack of a chosen alignment, as hosts that keep
// only the 4-byte alignment 32-bit Windows promises do.
#ifndef BRANTLECOVE_TESTS_STACKCALL_H
#define BRANTLECOVE_TESTS_STACKCALL_H

#include <vector>

#include "brantlecove.h"

// Residue of the stack pointer mod 16 at the call instruction; the
// platform's own alignment is kCompilerAligned.
enum { kCompilerAligned = -1 };
std::vector<int> StackResiduesToTry();

// entry(msg, 0, 0, 0, 0, cb) with the stack pointer at that residue; false
// when the entry left the stack pointer other than its convention requires.
bool CallEntryOnStack(BrantlecoveEntry entry, HostSlot msg, HostCallback cb, int residue);

#endif

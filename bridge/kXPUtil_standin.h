// The stand-in for movable blocks on machines without the Windows memory
// manager. It is stricter than the real one so that faults show in tests:
// blocks above XPZeroFillLimit (kXPUtil.h) start poisoned, every resize hands out a new
// handle, every last unlock moves the bytes to a fresh address and poisons
// the old ones, and misuse (an unknown handle, unlocking an unlocked block,
// resizing a locked one) aborts with a message.
//
// Tests and the simulated host use the functions below; the library sees
// only kXPUtil.h. Making the library's calls fail is the tests' business
// (testsupport/), not the stand-in's.
#ifndef BRANTLECOVE_KXPUTIL_STANDIN_H
#define BRANTLECOVE_KXPUTIL_STANDIN_H

#include "kXPUtil.h"

int XPStandInLiveBlocks();
int XPStandInLockedBlocks();
bool XPStandInIsBlock(XPHandle handle);
int32_t XPStandInSize(XPHandle handle);
int XPStandInLockCount(XPHandle handle);

// Benchmarks turn strictness off: no poisoning, no moves, resizes in place
// where the C library can. Handles stay checked.
void XPStandInSetStrict(bool strict);

// The same blocks for the simulated host's own use.
// Growth is zeroed only with zero_fill; otherwise, when strict, poisoned.
XPHandle XPStandInAlloc(int32_t size);
XPHandle XPStandInRealloc(XPHandle handle, int32_t size, bool zero_fill);
void *XPStandInLock(XPHandle handle);
void XPStandInUnlock(XPHandle handle);
void XPStandInFree(XPHandle handle);

enum { XPStandInPoison = 0xA5, XPStandInDeadPoison = 0xDD };

#endif

// The simulated host's view of movable blocks: the same memory manager the
// library uses, with the inspection a host check needs. Never fault-injected.
#ifndef BRANTLECOVE_HOSTMEM_H
#define BRANTLECOVE_HOSTMEM_H

#include "kXPUtil.h"

XPHandle HostAllocBlock(int32_t size);
XPHandle HostReallocBlock(XPHandle handle, int32_t size);  // growth not zeroed; null on failure
void *HostLockBlock(XPHandle handle);
void HostUnlockBlock(XPHandle handle);
void HostFreeBlock(XPHandle handle);

bool HostIsBlock(XPHandle handle);
int32_t HostBlockSize(XPHandle handle);
int HostBlockLocks(XPHandle handle);
// Movable blocks alive in the process. On Windows it counts the program's
// own blocks from the first call on, and the library DLL's once watched.
long HostLiveBlocks();
// Windows: routes a loaded library DLL's global-memory calls through the
// block count and the fault injection below.
void HostWatchModule(void *module);

// Makes the library's k-th allocation, resize or lock from now on fail
// (k >= 1; 0 disarms). The host's own calls never fail.
enum HostMemOp { HostOpNew, HostOpResize, HostOpLock, HostOpCount };
void HostFailAt(HostMemOp op, int k);
void HostResetFaults();  // disarms all and zeroes the counts
int HostCalls(HostMemOp op);  // the library's calls since the last reset

#endif

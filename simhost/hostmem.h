// The simulated host's view of movable blocks: the same memory manager the
// library uses, with the inspection a host check needs. Counting blocks
// and making the library's calls fail are the tests' (testsupport/).
#ifndef BRANTLECOVE_HOSTMEM_H
#define BRANTLECOVE_HOSTMEM_H

#include "kXPUtil.h"

XPHandle HostAllocBlock(int32_t size);
// A block that does not move while unlocked, but may on every resize
// (GMEM_FIXED on Windows: its handle is its address); the stand-in has one kind.
XPHandle HostAllocFixedBlock(int32_t size);
XPHandle HostReallocBlock(XPHandle handle, int32_t size);  // growth not zeroed; null on failure
void *HostLockBlock(XPHandle handle);
void HostUnlockBlock(XPHandle handle);
void HostFreeBlock(XPHandle handle);

bool HostIsBlock(XPHandle handle);
int32_t HostBlockSize(XPHandle handle);
int HostBlockLocks(XPHandle handle);

#endif

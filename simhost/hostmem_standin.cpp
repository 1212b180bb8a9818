// Host blocks over the development stand-in.
#include "hostmem.h"

#include "kXPUtil_standin.h"

XPHandle HostAllocBlock(int32_t size) { return XPStandInAlloc(size); }
// Same call as for a movable block, so a fetch with ReplaceWithFixed acts here like one that
// replaces with an ordinary block.
XPHandle HostAllocFixedBlock(int32_t size) { return XPStandInAlloc(size); }
// The new handle must replace the old one after success; on null the caller still has the old one.
XPHandle HostReallocBlock(XPHandle handle, int32_t size) { return XPStandInRealloc(handle, size, false); }
void *HostLockBlock(XPHandle handle) { return XPStandInLock(handle); }
void HostUnlockBlock(XPHandle handle) { XPStandInUnlock(handle); }
void HostFreeBlock(XPHandle handle) { XPStandInFree(handle); }

bool HostIsBlock(XPHandle handle) { return XPStandInIsBlock(handle); }
int32_t HostBlockSize(XPHandle handle) { return XPStandInSize(handle); }
int HostBlockLocks(XPHandle handle) { return XPStandInLockCount(handle); }

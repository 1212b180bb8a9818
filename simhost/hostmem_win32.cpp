// Host blocks over the Windows global memory manager: the host's own
// flags, never zero-filled.
#include "hostmem.h"

#include "kXPUtil_win32.h"

XPHandle HostAllocBlock(int32_t size) { return XPWinAlloc(GMEM_MOVEABLE, size); }
XPHandle HostAllocFixedBlock(int32_t size) { return XPWinAlloc(GMEM_FIXED, size); }
// GMEM_MOVEABLE lets even a fixed block move, and its handle is its address, so callers must go on
// with the returned handle.
XPHandle HostReallocBlock(XPHandle handle, int32_t size) { return XPWinReAlloc(handle, size, GMEM_MOVEABLE); }
void *HostLockBlock(XPHandle handle) { return XPWinLock(handle); }
void HostUnlockBlock(XPHandle handle) { XPWinUnlock(handle); }
void HostFreeBlock(XPHandle handle) { XPWinFree(handle); }

// Null is ruled out before the flags are asked for.
bool HostIsBlock(XPHandle handle) { return handle != nullptr && XPWinFlags(handle) != GMEM_INVALID_HANDLE; }
int32_t HostBlockSize(XPHandle handle) { return XPWinSize(handle); }
// The mask drops the other flag bits, leaving the lock count.
int HostBlockLocks(XPHandle handle) { return static_cast<int>(XPWinFlags(handle) & GMEM_LOCKCOUNT); }

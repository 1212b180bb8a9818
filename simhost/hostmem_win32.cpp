// Host blocks over the Windows global memory manager.
#include "hostmem.h"

#include <windows.h>

XPHandle HostAllocBlock(int32_t size) { return GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size)); }
XPHandle HostAllocFixedBlock(int32_t size) { return GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(size)); }

XPHandle HostReallocBlock(XPHandle handle, int32_t size) {
  return GlobalReAlloc(handle, static_cast<SIZE_T>(size), GMEM_MOVEABLE);
}

void *HostLockBlock(XPHandle handle) { return GlobalLock(handle); }
void HostUnlockBlock(XPHandle handle) { GlobalUnlock(handle); }
void HostFreeBlock(XPHandle handle) { GlobalFree(handle); }

bool HostIsBlock(XPHandle handle) { return handle != nullptr && GlobalFlags(handle) != GMEM_INVALID_HANDLE; }
int32_t HostBlockSize(XPHandle handle) { return static_cast<int32_t>(GlobalSize(handle)); }
int HostBlockLocks(XPHandle handle) { return static_cast<int>(GlobalFlags(handle) & GMEM_LOCKCOUNT); }

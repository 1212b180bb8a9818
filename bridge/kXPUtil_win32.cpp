// kXPUtil over the Windows global memory manager.
#include "kXPUtil_win32.h"

// Implements the block calls on the global memory manager, choosing the zero-fill flags and
// otherwise passing each call straight through.
XPHandle NewXPHandle(int32_t size) {
  return XPWinAlloc(size > XPZeroFillLimit ? GMEM_MOVEABLE : GMEM_MOVEABLE | GMEM_ZEROINIT, size);
}

int32_t ResizeXPHandle(XPHandle *handle, int32_t size) {
  // Held in a local so that a failure cannot overwrite the caller's still valid handle with null.
  XPHandle resized = XPWinReAlloc(*handle, size, GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (resized == nullptr) return 1;
  *handle = resized;
  return 0;
}

void *LockXPHandle(XPHandle handle) { return XPWinLock(handle); }

int32_t UnlockXPHandle(XPHandle handle) { return XPWinUnlock(handle); }

void DisposeXPHandle(XPHandle handle) { XPWinFree(handle); }

int32_t SizeXPHandle(XPHandle handle) { return XPWinSize(handle); }

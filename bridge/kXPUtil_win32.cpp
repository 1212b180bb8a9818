// kXPUtil over the Windows global memory manager.
#include "kXPUtil.h"

#include <windows.h>

#include <climits>

XPHandle NewXPHandle(int32_t size) {
  UINT flags = size > XPZeroFillLimit ? GMEM_MOVEABLE : GMEM_MOVEABLE | GMEM_ZEROINIT;
  return GlobalAlloc(flags, static_cast<SIZE_T>(size));
}

int32_t ResizeXPHandle(XPHandle *handle, int32_t size) {
  HGLOBAL resized = GlobalReAlloc(*handle, static_cast<SIZE_T>(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (resized == nullptr) return 1;
  *handle = resized;
  return 0;
}

void *LockXPHandle(XPHandle handle) { return GlobalLock(handle); }

int32_t UnlockXPHandle(XPHandle handle) { return GlobalUnlock(handle); }

void DisposeXPHandle(XPHandle handle) { GlobalFree(handle); }

int32_t SizeXPHandle(XPHandle handle) {
  SIZE_T size = GlobalSize(handle);
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

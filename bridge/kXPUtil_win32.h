// The Windows global memory manager, each call wrapped once, with the one
// conversion between its sizes (SIZE_T) and ours (int32_t). kXPUtil_win32.cpp
// builds the library's blocks on these; the simulated host's own blocks
// (simhost/hostmem_win32.cpp) use them too, with flags of their own. Inline,
// so the DLL holds no more than the calls kXPUtil makes.
//
// The library sees only kXPUtil.h.
#ifndef BRANTLECOVE_KXPUTIL_WIN32_H
#define BRANTLECOVE_KXPUTIL_WIN32_H

#include <windows.h>

#include <climits>

#include "kXPUtil.h"

// Null on failure.
inline XPHandle XPWinAlloc(UINT flags, int32_t size) { return GlobalAlloc(flags, static_cast<SIZE_T>(size)); }
// Null on failure, the block then left as it was.
inline XPHandle XPWinReAlloc(XPHandle handle, int32_t size, UINT flags) {
  return GlobalReAlloc(handle, static_cast<SIZE_T>(size), flags);
}
inline void *XPWinLock(XPHandle handle) { return GlobalLock(handle); }
inline int32_t XPWinUnlock(XPHandle handle) { return GlobalUnlock(handle); }
inline void XPWinFree(XPHandle handle) { GlobalFree(handle); }
// What SizeXPHandle says in kXPUtil.h: 0 for no block, INT32_MAX past it.
inline int32_t XPWinSize(XPHandle handle) {
  SIZE_T size = GlobalSize(handle);
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}
// GMEM_INVALID_HANDLE for no block; else the lock count (GMEM_LOCKCOUNT) and flags.
inline UINT XPWinFlags(XPHandle handle) { return GlobalFlags(handle); }

#endif

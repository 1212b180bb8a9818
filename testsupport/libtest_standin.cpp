// The linked-in library over the stand-in. Its calls of NewXPHandle,
// ResizeXPHandle and LockXPHandle reach these wrappers (the link passes
// --wrap for each), much as the DLL's imports are rerouted under Windows.
#include <cstdio>
#include <cstdlib>

#include "entry.h"
#include "faults.h"
#include "kXPUtil_standin.h"

extern "C" {
XPHandle __real_NewXPHandle(int32_t size);
int32_t __real_ResizeXPHandle(XPHandle *handle, int32_t size);
void *__real_LockXPHandle(XPHandle handle);
XPHandle __wrap_NewXPHandle(int32_t size);
int32_t __wrap_ResizeXPHandle(XPHandle *handle, int32_t size);
void *__wrap_LockXPHandle(XPHandle handle);
}

XPHandle __wrap_NewXPHandle(int32_t size) { return LibraryCallFails(LibOpNew) ? nullptr : __real_NewXPHandle(size); }

// A failed call must still be a valid one: XPStandInLockCount aborts on an
// unknown handle.
int32_t __wrap_ResizeXPHandle(XPHandle *handle, int32_t size) {
  if (XPStandInLockCount(*handle) > 0) {
    std::fprintf(stderr, "movable-block stand-in: resize of a locked block (%p)\n", *handle);
    std::abort();
  }
  return LibraryCallFails(LibOpResize) ? 1 : __real_ResizeXPHandle(handle, size);
}

void *__wrap_LockXPHandle(XPHandle handle) {
  XPStandInLockCount(handle);
  return LibraryCallFails(LibOpLock) ? nullptr : __real_LockXPHandle(handle);
}

// Every call of the list has its wrapper.
#define BRANTLECOVE_WRAPPER(op, xp_call, win_call) reinterpret_cast<void *>(&__wrap_##xp_call),
[[maybe_unused]] void *const kWrappers[LibOpCount] = {BRANTLECOVE_LIB_MEM_CALLS(BRANTLECOVE_WRAPPER)};
#undef BRANTLECOVE_WRAPPER

BrantlecoveEntry LibraryEntry() { return LinkedEntry(); }

long LiveBlocks() { return XPStandInLiveBlocks(); }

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

namespace {

// A failed call still has to be a valid one.
void CheckHandle(XPHandle handle, const char *what) {
  if (XPStandInIsBlock(handle)) return;
  std::fprintf(stderr, "movable-block stand-in: %s of an unknown handle (%p)\n", what, handle);
  std::abort();
}

}  // namespace

XPHandle __wrap_NewXPHandle(int32_t size) { return LibraryCallFails(LibOpNew) ? nullptr : __real_NewXPHandle(size); }

int32_t __wrap_ResizeXPHandle(XPHandle *handle, int32_t size) {
  CheckHandle(*handle, "resize");
  if (XPStandInLockCount(*handle) > 0) {
    std::fprintf(stderr, "movable-block stand-in: resize of a locked block (%p)\n", *handle);
    std::abort();
  }
  return LibraryCallFails(LibOpResize) ? 1 : __real_ResizeXPHandle(handle, size);
}

void *__wrap_LockXPHandle(XPHandle handle) {
  CheckHandle(handle, "lock");
  return LibraryCallFails(LibOpLock) ? nullptr : __real_LockXPHandle(handle);
}

BrantlecoveEntry LibraryEntry() { return LinkedEntry(); }

long LiveBlocks() { return XPStandInLiveBlocks(); }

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

XPHandle __wrap_NewXPHandle(int32_t size) {
  if (LibraryCallFails(LibOpNew)) return nullptr;
  XPHandle handle = __real_NewXPHandle(size);
  if (handle != nullptr) NoteLibraryBlockCall(LibOpNew, handle, size);
  return handle;
}

// A failed call must still be a valid one: XPStandInLockCount aborts on an
// unknown handle.
int32_t __wrap_ResizeXPHandle(XPHandle *handle, int32_t size) {
  if (XPStandInLockCount(*handle) > 0) {
    std::fprintf(stderr, "movable-block stand-in: resize of a locked block (%p)\n", *handle);
    std::abort();
  }
  if (LibraryCallFails(LibOpResize)) return 1;
  int32_t failed = __real_ResizeXPHandle(handle, size);
  if (failed == 0) NoteLibraryBlockCall(LibOpResize, *handle, size);
  return failed;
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

// Every resize of the stand-in's moves already.
void MoveLibraryResizes(bool) {}

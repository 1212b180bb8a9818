// The linked-in library over the stand-in. Its calls of NewXPHandle,
// ResizeXPHandle and LockXPHandle reach these wrappers (the link passes
// --wrap for each), much as the DLL's imports are rerouted under Windows.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "entry.h"
#include "faults.h"
#include "kXPUtil_standin.h"
#include "libmem_wraps.h"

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

// The link reroutes the calls CMakeLists.txt lists, and that list must be
// the table's: a call left out of the link would silently never fail.
constexpr bool TheLinkWrapsTheTable() {
  std::string_view link = BRANTLECOVE_LIB_MEM_WRAPS;  // the CMake list, ';' between names
  for (const LibMemCall &call : kLibMemCalls) {
    std::string_view name = link.substr(0, link.find(';'));
    if (name != call.xp_call) return false;
    link.remove_prefix(name.size() == link.size() ? name.size() : name.size() + 1);
  }
  return link.empty();
}
static_assert(TheLinkWrapsTheTable(), "the --wrap list in CMakeLists.txt is not kLibMemCalls' kXPUtil calls, in order");

BrantlecoveEntry LibraryEntry() { return LinkedEntry(); }

long LiveBlocks() { return XPStandInLiveBlocks(); }

// Every resize of the stand-in's moves already.
void MoveLibraryResizes(bool) {}

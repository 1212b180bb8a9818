// The library as tests, the soak and the fuzzer see it: its entry, the
// movable blocks alive in the process, and failures injected into the
// library's own memory calls.
//
// Two back ends, chosen by the build like kXPUtil: natively the library's
// calls of kXPUtil are rerouted at link time (ld --wrap); under Windows the
// library DLL's imports of the global memory manager are rerouted when it
// is loaded.
#ifndef BRANTLECOVE_LIBTEST_H
#define BRANTLECOVE_LIBTEST_H

#include <iterator>

#include "brantlecove.h"
#include "kXPUtil.h"

// The entry under test: linked in natively, the export of brantlecove.dll
// beside the program under Windows. The first call starts the block count.
BrantlecoveEntry LibraryEntry();

// Movable blocks alive in the process, counted from the first call of
// LibraryEntry() or LiveBlocks() on.
long LiveBlocks();

// The library's memory calls that tests can make fail, one row each: the
// kXPUtil call the native link reroutes (ld --wrap, for the list in
// CMakeLists.txt, which the native back end checks against this table),
// and the Windows call whose import is rerouted in the DLL. Each back end
// must reroute every row, or it does not build.
enum LibMemOp { LibOpNew, LibOpResize, LibOpLock, LibOpCount };

struct LibMemCall {
  LibMemOp op;
  const char *xp_call;
  const char *win_call;
};

inline constexpr LibMemCall kLibMemCalls[] = {
    {LibOpNew, "NewXPHandle", "GlobalAlloc"},
    {LibOpResize, "ResizeXPHandle", "GlobalReAlloc"},
    {LibOpLock, "LockXPHandle", "GlobalLock"},
};
static_assert(std::size(kLibMemCalls) == LibOpCount, "one row for each LibMemOp");

// Makes the library's k-th call of op from now on fail (k >= 1; 0 disarms).
// The host's own calls never fail.
void FailLibraryCall(LibMemOp op, int k);
void ResetLibraryFaults();  // disarms all and zeroes the counts
int LibraryCalls(LibMemOp op);  // the library's calls of op since the last reset
// Which of those calls the memory manager itself first refused (out of
// memory, not injected); 0 when none was.
int LibraryCallFirstRefused(LibMemOp op);

// The sizes the library asks the memory manager for, as its calls are
// rerouted: what tests hold it to, never what the manager reports
// afterwards (Windows may report more than was asked). Each thread keeps
// its own last 32 allocations and resizes that succeeded.
struct LibBlockCall {
  LibMemOp op;  // LibOpNew or LibOpResize
  XPHandle handle;  // the handle the call gave
  int32_t size;     // the size it asked for
};
void ClearLibraryBlockCalls();
// Oldest first.
int LibraryBlockCallCount();
LibBlockCall LibraryBlockCallAt(int i);
// The last call that gave this handle; op LibOpCount when there is none.
LibBlockCall LastLibraryBlockCall(XPHandle handle);

// Makes the memory manager move every block the library resizes to a new
// handle, as Windows may; the stand-in always does.
void MoveLibraryResizes(bool move);

#endif

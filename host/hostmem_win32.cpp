// Host blocks over the Windows global memory manager.
#include "hostmem.h"

#include <windows.h>

#include <cstring>

namespace {

// Windows has no count of live global blocks, so the modules that matter
// have their imports of GlobalAlloc and GlobalFree routed through a
// counter; the library DLL's allocations, resizes and locks also pass
// through the fault injection.
long live_blocks;
// Set once the program's own imports are rerouted, so HostLiveBlocks patches them on its first
// call alone.
bool watching;
// Per operation, the number of the call that fails, counted from 1; 0 means disarmed.
int fail_at[HostOpCount];
int calls[HostOpCount];

// The real entries, fetched from kernel32 itself: this program's own
// imports lead back to the counters.
typedef HGLOBAL(WINAPI *AllocFn)(UINT, SIZE_T);
typedef HGLOBAL(WINAPI *ReAllocFn)(HGLOBAL, SIZE_T, UINT);
typedef LPVOID(WINAPI *LockFn)(HGLOBAL);
typedef HGLOBAL(WINAPI *FreeFn)(HGLOBAL);
// Null until FindRealEntries has run; the wrappers below call through them, so it must run before
// any import is rerouted.
AllocFn real_alloc;
ReAllocFn real_realloc;
LockFn real_lock;
FreeFn real_free;

template <typename Fn>
Fn Kernel32(const char *name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

// real_alloc doubles as the "already done" mark, so repeated calls cost nothing.
void FindRealEntries() {
  if (real_alloc != nullptr) return;
  real_alloc = Kernel32<AllocFn>("GlobalAlloc");
  real_realloc = Kernel32<ReAllocFn>("GlobalReAlloc");
  real_lock = Kernel32<LockFn>("GlobalLock");
  real_free = Kernel32<FreeFn>("GlobalFree");
}

// Counts first, then compares, so exactly one call fails. After HostFailAt(op, 2) the first call
// makes the count 1 and passes, the second makes it 2 and fails, the third makes it 3 and passes
// again.
bool Injected(HostMemOp op) {
  ++calls[op];
  return fail_at[op] != 0 && calls[op] == fail_at[op];
}

HGLOBAL WINAPI CountedAlloc(UINT flags, SIZE_T size) {
  HGLOBAL block = real_alloc(flags, size);
  if (block != nullptr) ++live_blocks;
  return block;
}

// GlobalFree returns null on success and the handle itself on failure, so a refused free leaves
// the count as it was.
HGLOBAL WINAPI CountedFree(HGLOBAL block) {
  HGLOBAL failed = real_free(block);
  if (failed == nullptr) --live_blocks;
  return failed;
}

// An injected failure never reaches CountedAlloc, so the live count stays right.
HGLOBAL WINAPI LibraryAlloc(UINT flags, SIZE_T size) {
  return Injected(HostOpNew) ? nullptr : CountedAlloc(flags, size);
}

// A resize neither adds nor removes a block, so nothing is counted. When it fails by injection the
// old block is untouched and still the caller's.
HGLOBAL WINAPI LibraryReAlloc(HGLOBAL block, SIZE_T size, UINT flags) {
  return Injected(HostOpResize) ? nullptr : real_realloc(block, size, flags);
}

LPVOID WINAPI LibraryLock(HGLOBAL block) { return Injected(HostOpLock) ? nullptr : real_lock(block); }

// Walks the module's import table and overwrites the address slot of each kernel32 import called
// name. Only calls made through that table are caught, not an address the module looks up itself.
void Reroute(HMODULE module, const char *name, void *replacement) {
  BYTE *base = reinterpret_cast<BYTE *>(module);
  const IMAGE_NT_HEADERS *nt =
      reinterpret_cast<const IMAGE_NT_HEADERS *>(base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto *imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; ++imp) {
    if (_stricmp(reinterpret_cast<const char *>(base + imp->Name), "kernel32.dll") != 0) continue;
    // Two parallel arrays: the first keeps the imported names, the second holds the addresses the
    // loader filled in. They must advance together.
    auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
    auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal carries no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto *by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), name) != 0) continue;
      DWORD old;
      // The slot may lie in read-only memory, so it is made writable for this one store and then
      // given its old protection back.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
}

}  // namespace

XPHandle HostAllocBlock(int32_t size) { return GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size)); }

XPHandle HostReallocBlock(XPHandle handle, int32_t size) {
  // GMEM_MOVEABLE lets the manager move the block when it cannot grow in place; without it such a
  // growth would fail.
  return GlobalReAlloc(handle, static_cast<SIZE_T>(size), GMEM_MOVEABLE);
}

void *HostLockBlock(XPHandle handle) { return GlobalLock(handle); }
void HostUnlockBlock(XPHandle handle) { GlobalUnlock(handle); }
void HostFreeBlock(XPHandle handle) { GlobalFree(handle); }

bool HostIsBlock(XPHandle handle) { return handle != nullptr && GlobalFlags(handle) != GMEM_INVALID_HANDLE; }
int32_t HostBlockSize(XPHandle handle) { return static_cast<int32_t>(GlobalSize(handle)); }
// GlobalFlags packs the lock count with other flags; the mask keeps the count alone.
int HostBlockLocks(XPHandle handle) { return static_cast<int>(GlobalFlags(handle) & GMEM_LOCKCOUNT); }

void HostWatchModule(void *module) {
  FindRealEntries();
  HMODULE library = static_cast<HMODULE>(module);
  Reroute(library, "GlobalAlloc", reinterpret_cast<void *>(LibraryAlloc));
  Reroute(library, "GlobalReAlloc", reinterpret_cast<void *>(LibraryReAlloc));
  Reroute(library, "GlobalLock", reinterpret_cast<void *>(LibraryLock));
  // Frees are counted but never made to fail, so they need no Library wrapper.
  Reroute(library, "GlobalFree", reinterpret_cast<void *>(CountedFree));
}

// Counts from the first call on: the program's own blocks, and those of
// the library DLL once it is watched.
long HostLiveBlocks() {
  // Compare two readings rather than trusting one: blocks allocated before this first call are not
  // in the count.
  if (!watching) {
    FindRealEntries();
    HMODULE program = GetModuleHandleA(nullptr);
    Reroute(program, "GlobalAlloc", reinterpret_cast<void *>(CountedAlloc));
    Reroute(program, "GlobalFree", reinterpret_cast<void *>(CountedFree));
    watching = true;
  }
  return live_blocks;
}

void HostFailAt(HostMemOp op, int k) {
  // The count restarts with the arming, so k is relative to this call and not to the last reset.
  fail_at[op] = k;
  calls[op] = 0;
}

void HostResetFaults() {
  for (int op = 0; op < HostOpCount; ++op) fail_at[op] = calls[op] = 0;
}

int HostCalls(HostMemOp op) { return calls[op]; }

// The library DLL under Wine. Windows has no count of live global blocks,
// so the program's and the DLL's imports of GlobalAlloc and GlobalFree are
// routed through a counter; the DLL's allocations, resizes and locks also
// pass through the fault injection.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "entry.h"
#include "faults.h"

namespace {

std::atomic<long> live_blocks;
bool counting;

// The real entries, fetched from kernel32 itself: this program's own
// imports lead back to the counters.
typedef HGLOBAL(WINAPI *AllocFn)(UINT, SIZE_T);
typedef HGLOBAL(WINAPI *ReAllocFn)(HGLOBAL, SIZE_T, UINT);
typedef LPVOID(WINAPI *LockFn)(HGLOBAL);
typedef HGLOBAL(WINAPI *FreeFn)(HGLOBAL);
AllocFn real_alloc;
ReAllocFn real_realloc;
LockFn real_lock;
FreeFn real_free;

template <typename Fn>
Fn Kernel32(const char *name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

void FindRealEntries() {
  if (real_alloc != nullptr) return;
  real_alloc = Kernel32<AllocFn>("GlobalAlloc");
  real_realloc = Kernel32<ReAllocFn>("GlobalReAlloc");
  real_lock = Kernel32<LockFn>("GlobalLock");
  real_free = Kernel32<FreeFn>("GlobalFree");
}

HGLOBAL WINAPI CountedAlloc(UINT flags, SIZE_T size) {
  HGLOBAL block = real_alloc(flags, size);
  if (block != nullptr) ++live_blocks;
  return block;
}

HGLOBAL WINAPI CountedFree(HGLOBAL block) {
  HGLOBAL failed = real_free(block);
  if (failed == nullptr) --live_blocks;
  return failed;
}

template <typename T>
T Refused(LibMemOp op, T result) {
  if (result == nullptr) NoteLibraryCallRefused(op);
  return result;
}

HGLOBAL WINAPI LibraryGlobalAlloc(UINT flags, SIZE_T size) {
  if (LibraryCallFails(LibOpNew)) return nullptr;
  HGLOBAL block = Refused(LibOpNew, CountedAlloc(flags, size));
  if (block != nullptr) NoteLibraryBlockCall(LibOpNew, block, static_cast<int32_t>(size));
  return block;
}

std::atomic<bool> move_resizes;

// A resize that always moves: a new movable block, the leading bytes
// copied and growth zeroed as asked, the old block freed.
HGLOBAL MovedBlock(HGLOBAL block, SIZE_T size, UINT flags) {
  const SIZE_T old_size = GlobalSize(block), kept = old_size < size ? old_size : size;
  HGLOBAL moved = CountedAlloc(GMEM_MOVEABLE | (flags & GMEM_ZEROINIT), size);
  if (moved == nullptr) return nullptr;
  if (kept > 0) {
    std::memcpy(real_lock(moved), real_lock(block), kept);
    GlobalUnlock(moved);
    GlobalUnlock(block);
  }
  CountedFree(block);
  return moved;
}

HGLOBAL WINAPI LibraryGlobalReAlloc(HGLOBAL block, SIZE_T size, UINT flags) {
  if (LibraryCallFails(LibOpResize)) return nullptr;
  HGLOBAL resized = Refused(LibOpResize, move_resizes ? MovedBlock(block, size, flags) : real_realloc(block, size, flags));
  if (resized != nullptr) NoteLibraryBlockCall(LibOpResize, resized, static_cast<int32_t>(size));
  return resized;
}

LPVOID WINAPI LibraryGlobalLock(HGLOBAL block) {
  return LibraryCallFails(LibOpLock) ? nullptr : Refused(LibOpLock, real_lock(block));
}

void Reroute(HMODULE module, const char *name, void *replacement) {
  BYTE *base = reinterpret_cast<BYTE *>(module);
  const IMAGE_NT_HEADERS *nt =
      reinterpret_cast<const IMAGE_NT_HEADERS *>(base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto *imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; ++imp) {
    if (_stricmp(reinterpret_cast<const char *>(base + imp->Name), "kernel32.dll") != 0) continue;
    auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
    auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto *by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), name) != 0) continue;
      DWORD old;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
}

void StartCounting() {
  if (counting) return;
  FindRealEntries();
  HMODULE program = GetModuleHandleA(nullptr);
  Reroute(program, "GlobalAlloc", reinterpret_cast<void *>(CountedAlloc));
  Reroute(program, "GlobalFree", reinterpret_cast<void *>(CountedFree));
  counting = true;
}

void *Replacement(LibMemOp op) {
  switch (op) {  // no default: a call of the table left out does not build
    case LibOpNew: return reinterpret_cast<void *>(LibraryGlobalAlloc);
    case LibOpResize: return reinterpret_cast<void *>(LibraryGlobalReAlloc);
    case LibOpLock: return reinterpret_cast<void *>(LibraryGlobalLock);
    case LibOpCount: break;
  }
  return nullptr;
}

// Each call of the table to its Library<call> above; frees to the counter.
void WatchLibrary(HMODULE library) {
  for (const LibMemCall &call : kLibMemCalls) Reroute(library, call.win_call, Replacement(call.op));
  Reroute(library, "GlobalFree", reinterpret_cast<void *>(CountedFree));
}

}  // namespace

BrantlecoveEntry LibraryEntry() {
  static BrantlecoveEntry entry = [] {
    StartCounting();  // before the DLL's first block
    std::string error;
    BrantlecoveEntry loaded = DllEntry("brantlecove.dll", &error);
    if (loaded == nullptr) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    WatchLibrary(GetModuleHandleA("brantlecove.dll"));
    return loaded;
  }();
  return entry;
}

long LiveBlocks() {
  StartCounting();
  return live_blocks.load();
}

void MoveLibraryResizes(bool move) { move_resizes = move; }

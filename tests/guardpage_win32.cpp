/*
 * Commits three inaccessible pages, then makes the middle one writable.
 */
#include "guardpage.h"

#include <windows.h>

#include <cstdlib>

GuardedPage MapGuardedPage() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  size_t size = info.dwPageSize;
  void *base = VirtualAlloc(nullptr, 3 * size, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  if (base == nullptr) std::abort();
  unsigned char *page = static_cast<unsigned char *>(base) + size;
  DWORD old;
  if (!VirtualProtect(page, size, PAGE_READWRITE, &old)) std::abort();
  return {page, size};
}

// MEM_RELEASE needs the allocation's base, one page below, and a size of 0.
void UnmapGuardedPage(GuardedPage g) { VirtualFree(g.page - g.size, 0, MEM_RELEASE); }

/*
 * Maps three inaccessible pages, then opens the middle one for reading and writing.
 */
#include "guardpage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

GuardedPage MapGuardedPage() {
  size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *base = mmap(nullptr, 3 * size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) std::abort();
  unsigned char *page = static_cast<unsigned char *>(base) + size;
  if (mprotect(page, size, PROT_READ | PROT_WRITE) != 0) std::abort();
  return {page, size};
}

// The mapping starts one page before g.page, and all three pages go.
void UnmapGuardedPage(GuardedPage g) { munmap(g.page - g.size, 3 * g.size); }

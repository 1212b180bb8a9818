/*
 * Turns the kernel's count of resident pages into bytes.
 */
#include <cstdio>

#include <unistd.h>

#include "procmem.h"

// Resident set size from /proc.
long ProcessMemoryBytes() {
  long pages = 0, resident = 0;
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  // Total size comes first, read only to reach the resident count.
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident * sysconf(_SC_PAGESIZE);
}

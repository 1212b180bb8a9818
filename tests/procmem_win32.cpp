/*
 * Reports the process's commit charge in bytes.
 */
#include <windows.h>
#include <psapi.h>

#include "procmem.h"

long ProcessMemoryBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  // The size passed tells the call that the cast hides the extended structure.
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters), sizeof counters);
  return static_cast<long>(counters.PagefileUsage);  // Wine leaves PrivateUsage at 0
}

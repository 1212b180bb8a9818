// The linked-in entry, or the export of a DLL given by path, as the host
// would find it.
#include <windows.h>

#include <cstdio>

#include "entry.h"

BrantlecoveEntry LoadEntry(const char *dll_path) {
  if (dll_path == nullptr) return Brantlecove;
  HMODULE dll = LoadLibraryA(dll_path);  // stays loaded for the tool's life
  if (dll == nullptr) {
    std::fprintf(stderr, "brantlecove-try: cannot load %s (error %lu)\n", dll_path, GetLastError());
    return nullptr;
  }
  FARPROC entry = GetProcAddress(dll, "Brantlecove");
  if (entry == nullptr) {
    std::fprintf(stderr, "brantlecove-try: %s exports no Brantlecove\n", dll_path);
    return nullptr;
  }
  return reinterpret_cast<BrantlecoveEntry>(reinterpret_cast<void *>(entry));
}

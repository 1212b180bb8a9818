#include "entry.h"

#include <windows.h>

#include <cstdio>

BrantlecoveEntry DllEntry(const char *dll_path) {
  HMODULE dll = LoadLibraryA(dll_path);
  if (dll == nullptr) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", dll_path, GetLastError());
    return nullptr;
  }
  FARPROC entry = GetProcAddress(dll, "Brantlecove");
  if (entry == nullptr) {
    std::fprintf(stderr, "%s exports no Brantlecove\n", dll_path);
    return nullptr;
  }
  return reinterpret_cast<BrantlecoveEntry>(reinterpret_cast<void *>(entry));
}

/*
 * Loads a library DLL by path and hands back its export as a callable entry; on failure it returns
 * null with the reason in *error.
 */
#include "entry.h"

#include <windows.h>

BrantlecoveEntry DllEntry(const char *dll_path, std::string *error) {
  HMODULE dll = LoadLibraryA(dll_path);
  if (dll == nullptr) {
    *error = std::string("cannot load ") + dll_path + " (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  FARPROC entry = GetProcAddress(dll, "Brantlecove");
  if (entry == nullptr) {
    *error = std::string(dll_path) + " exports no Brantlecove";
    return nullptr;
  }
  return reinterpret_cast<BrantlecoveEntry>(reinterpret_cast<void *>(entry));
}

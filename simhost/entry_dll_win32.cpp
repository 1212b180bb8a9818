#include "entry.h"

#include <windows.h>

namespace {

// Windows' own words for an error code, without the closing full stop and
// line end; a %1 in them names the file.
std::string SystemMessage(DWORD code, const char *file) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
  std::string words(text, n);
  const size_t at = words.find("%1");
  if (at != std::string::npos) words.replace(at, 2, file);
  return n > 0 ? words : "no words for it";
}

}  // namespace

BrantlecoveEntry DllEntry(const char *dll_path, std::string *error) {
  HMODULE dll = LoadLibraryA(dll_path);
  if (dll == nullptr) {
    const DWORD code = GetLastError();
    *error = std::string("cannot load ") + dll_path + ": " + SystemMessage(code, dll_path) + " (error " + std::to_string(code) + ")";
    return nullptr;
  }
  FARPROC entry = GetProcAddress(dll, "Brantlecove");
  if (entry == nullptr) {
    *error = std::string(dll_path) + " exports no Brantlecove";
    return nullptr;
  }
  return reinterpret_cast<BrantlecoveEntry>(reinterpret_cast<void *>(entry));
}

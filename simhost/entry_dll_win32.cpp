#include "entry.h"
#include "widepath.h"

#include <windows.h>

#include <cstdio>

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

constexpr unsigned kMachineI386 = 0x014C;

// The processors a PE file's Machine field names, as far as a DLL that
// will not load is likely to be for one of them.
struct Machine {
  unsigned code;
  int bits;
  const char *name;
};
constexpr Machine kMachines[] = {
    {kMachineI386, 32, "x86"}, {0x8664, 64, "x86-64"}, {0xAA64, 64, "ARM64"}, {0x01C4, 32, "ARM"}, {0x0200, 64, "Itanium"},
};

// The Machine field of the open file's PE header, or -1 when it is no PE
// file or cannot be read.
long PeMachine(std::FILE *file) {
  unsigned char dos[64], pe[6];
  if (std::fread(dos, 1, sizeof dos, file) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z') return -1;
  const long at = static_cast<long>(dos[0x3C] | dos[0x3D] << 8 | dos[0x3E] << 16 | static_cast<unsigned>(dos[0x3F]) << 24);
  if (at < 0 || std::fseek(file, at, SEEK_SET) != 0 || std::fread(pe, 1, sizeof pe, file) != sizeof pe) return -1;
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return -1;
  return pe[4] | pe[5] << 8;
}

// Why a DLL that Windows refused is for another processor, when its header
// says so; empty otherwise, and Windows' words say why.
std::string OtherMachine(long machine) {
  if (machine < 0 || machine == kMachineI386) return "";
  for (const Machine &m : kMachines)
    if (m.code == static_cast<unsigned>(machine))
      return std::string("a ") + std::to_string(m.bits) + "-bit DLL (" + m.name + ")" +
             (m.bits == 64 ? ", and the host, like this tool, is 32-bit: it loads only 32-bit DLLs"
                           : ", and the host, like this tool, loads only x86 DLLs");
  char code[8];
  std::snprintf(code, sizeof code, "0x%04lX", machine);
  return std::string("a DLL for another processor (PE machine ") + code + "), and the host, like this tool, loads only "
         "32-bit x86 DLLs";
}

}  // namespace

BrantlecoveEntry DllEntry(const char *dll_path, std::string *error) {
  const std::wstring path = WidePath(dll_path);
  if (path.empty()) {
    *error = std::string("cannot load ") + dll_path + ": the path is no UTF-8";
    return nullptr;
  }
  HMODULE dll = LoadLibraryW(path.c_str());
  if (dll == nullptr) {
    const DWORD code = GetLastError();
    std::FILE *file = _wfopen(path.c_str(), L"rb");
    const long machine = file != nullptr ? PeMachine(file) : -1;
    if (file != nullptr) std::fclose(file);
    const std::string other = OtherMachine(machine);
    *error = std::string("cannot load ") + dll_path + ": " + (other.empty() ? SystemMessage(code, dll_path) : other) +
             " (error " + std::to_string(code) + ")";
    return nullptr;
  }
  FARPROC entry = GetProcAddress(dll, "Brantlecove");
  if (entry == nullptr) {
    *error = std::string(dll_path) + " exports no Brantlecove";
    return nullptr;
  }
  return reinterpret_cast<BrantlecoveEntry>(reinterpret_cast<void *>(entry));
}

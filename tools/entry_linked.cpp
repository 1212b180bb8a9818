// The linked-in entry; loading a DLL needs the Windows build of the tool.
#include <cstdio>

#include "entry.h"

BrantlecoveEntry LoadEntry(const char *dll_path) {
  if (dll_path != nullptr) {
    std::fprintf(stderr, "brantlecove-try: --dll needs the Windows build of this tool\n");
    return nullptr;
  }
  return Brantlecove;
}

// The entry as the host reaches it: the export of the DLL beside us.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "harness.h"
#include "hostmem.h"

BrantlecoveEntry TestEntry() {
  static BrantlecoveEntry entry = [] {
    HMODULE dll = LoadLibraryA("brantlecove.dll");
    FARPROC proc = dll != nullptr ? GetProcAddress(dll, "Brantlecove") : nullptr;
    if (proc == nullptr) {
      std::fprintf(stderr, "cannot load brantlecove.dll's Brantlecove (error %lu)\n", GetLastError());
      std::exit(1);
    }
    HostLiveBlocks();  // starts the count before the DLL's first block
    HostWatchModule(dll);
    return reinterpret_cast<BrantlecoveEntry>(reinterpret_cast<void *>(proc));
  }();
  return entry;
}

// The entry as the host reaches it: the export of the DLL beside us.
#include <windows.h>

#include <cstdlib>

#include "harness.h"
#include "hostmem.h"
#include "loaddll.h"

BrantlecoveEntry TestEntry() {
  static BrantlecoveEntry entry = [] {
    BrantlecoveEntry loaded = SimLoadEntry("brantlecove.dll");
    if (loaded == nullptr) std::exit(1);
    HostLiveBlocks();  // starts the count before the DLL's first block
    HostWatchModule(GetModuleHandleA("brantlecove.dll"));
    return loaded;
  }();
  return entry;
}

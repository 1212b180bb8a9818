// The linked-in entry, or the export of a DLL given by path, as the host
// would find it.
#include "entry.h"
#include "loaddll.h"

BrantlecoveEntry LoadEntry(const char *dll_path) { return dll_path == nullptr ? Brantlecove : SimLoadEntry(dll_path); }

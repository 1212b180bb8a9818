// Where brantlecove-try finds the entry: linked in, or from a DLL by path.
#ifndef BRANTLECOVE_TRY_ENTRY_H
#define BRANTLECOVE_TRY_ENTRY_H

#include "brantlecove.h"

// dll_path null means the linked-in entry. Null (after a message) on failure.
BrantlecoveEntry LoadEntry(const char *dll_path);

#endif

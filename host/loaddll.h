// Windows only: a library DLL's entry, found the way the host finds it.
#ifndef BRANTLECOVE_LOADDLL_H
#define BRANTLECOVE_LOADDLL_H

#include "brantlecove.h"

// Loads the DLL (it stays loaded) and looks up its export Brantlecove; null,
// after a message on stderr, when either fails.
BrantlecoveEntry SimLoadEntry(const char *dll_path);

#endif

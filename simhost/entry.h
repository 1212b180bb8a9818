// Where a program finds the entry: linked into it, or exported by a DLL
// loaded by path, the way the host loads it.
#ifndef BRANTLECOVE_ENTRY_H
#define BRANTLECOVE_ENTRY_H

#include <string>

#include "brantlecove.h"

BrantlecoveEntry LinkedEntry();

// Windows builds only. Loads the DLL at a UTF-8 path (it stays loaded) and
// looks up its export Brantlecove; null when either fails, with what failed
// in *error.
BrantlecoveEntry DllEntry(const char *dll_path, std::string *error);

#if defined(_WIN32)
inline constexpr bool kCanLoadDll = true;
#else
inline constexpr bool kCanLoadDll = false;
#endif

#endif

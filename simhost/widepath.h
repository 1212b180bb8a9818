// Windows builds only: a UTF-8 path in Windows' wide characters, which
// reach every file name (the ANSI calls see only what the code page can
// spell). The DLL loader and the try tool's file reading share it.
#ifndef BRANTLECOVE_WIDEPATH_H
#define BRANTLECOVE_WIDEPATH_H

#include <string>

// Empty when the path is no UTF-8 (or is empty).
std::wstring WidePath(const char *utf8);

#endif

// The loader's notifications: the library has nothing to set up or tear
// down, so every one succeeds and nothing is done. Its one process-wide
// value, the search path, is a choice made once from the processor
// (sepfinder_cpuid.cpp), the same for every call and every thread.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

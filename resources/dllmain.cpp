// The loader's notifications: the library keeps no state, so every one
// succeeds and nothing is done.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

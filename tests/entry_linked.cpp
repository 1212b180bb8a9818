/*
 * Supplies the entry linked into the test program, loading no DLL.
 */
#include "harness.h"

BrantlecoveEntry TestEntry() { return Brantlecove; }

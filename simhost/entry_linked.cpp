/*
 * Hands out the entry linked into the program, with no loading step that could fail.
 */
#include "entry.h"

BrantlecoveEntry LinkedEntry() { return Brantlecove; }

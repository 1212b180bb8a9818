// The process's memory in use, for the soak's flatness check.
#ifndef BRANTLECOVE_TESTS_PROCMEM_H
#define BRANTLECOVE_TESTS_PROCMEM_H

long ProcessMemoryBytes();

#endif

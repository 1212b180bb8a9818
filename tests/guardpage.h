// Memory with an inaccessible page on each side, so a search that reads a
// byte before or after its text faults at once, whatever the sanitizers.
#ifndef BRANTLECOVE_TESTS_GUARDPAGE_H
#define BRANTLECOVE_TESTS_GUARDPAGE_H

#include <cstddef>

struct GuardedPage {
  unsigned char *page;  // one accessible page between two inaccessible ones
  size_t size;
};

GuardedPage MapGuardedPage();
void UnmapGuardedPage(GuardedPage page);

#endif

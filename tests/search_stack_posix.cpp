// The search on a 16 KiB stack with an inaccessible page below it, on
// every path. A text that floods a filter makes it rest and hand over; a
// search that handed a rest on to a further pass, and that to another,
// once recursed per few dozen bytes: 1,638 deep on 64 KiB of "bb,b,"
// (found by hand; the release build turns that recursion into a loop, the
// tests' build does not).
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "sepfinder.h"

namespace {

struct Search {
  std::string text, sep;
  SepPath path;
  long found = -2;
};

void *RunSearch(void *arg) {
  Search *s = static_cast<Search *>(arg);
  SepFinder finder;
  PrepareSepOn(&finder, reinterpret_cast<const unsigned char *>(s->sep.data()), static_cast<int32_t>(s->sep.size()),
               s->path);
  const unsigned char *text = reinterpret_cast<const unsigned char *>(s->text.data());
  const unsigned char *m = FindSep(finder, text, static_cast<int32_t>(s->text.size()));
  s->found = m == nullptr ? -1 : static_cast<long>(m - text);
  return nullptr;
}

// Runs the search on a thread whose stack is `stack` bytes above a fence.
void OnFencedStack(Search *s, size_t stack) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *base = mmap(nullptr, stack + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(base, MAP_FAILED);
  ASSERT_EQ(mprotect(base, page, PROT_NONE), 0);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, static_cast<char *>(base) + page, stack);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, RunSearch, s), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  munmap(base, stack + page);
}

TEST(FindSep, TheSecondFilterPassStartsNoThird) {
  std::string flood;
  while (flood.size() < (64 << 10)) flood += "bb,b,";
  flood.resize(64 << 10);
  const struct {
    std::string text;
    long found;
  } cases[] = {{flood, -1}, {flood + "bbbbbb,", 64 << 10}, {flood + "bbbbbb", -1}};
  int count;
  const SepPathInfo *paths = SepPaths(&count);
  for (const SepPathInfo *path = paths; path < paths + count; ++path) {
    if (!path->available()) continue;
    for (const auto &c : cases) {
      Search s{c.text, "bbbbbb,", path->path};
      OnFencedStack(&s, 16 << 10);
      EXPECT_EQ(s.found, c.found) << path->name << ", " << c.text.size() << " bytes";
    }
  }
}

}  // namespace

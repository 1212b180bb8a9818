// The processor check's decision, on the CPUID bits of processors the
// test machines are not: a Pentium III or Athlon XP has SSE but not SSE2,
// and must be given the portable search.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "sepfinder_paths.h"

namespace {

// Leaf 1's EDX bits as the processor manuals number them.
const uint32_t kSse = 0x02000000, kSse2 = 0x04000000, kFpuMmxFxsr = 0x01800001;

TEST(Cpuid, Sse2IsEdxBit26OfLeaf1) {
  const struct {
    const char *what;
    uint32_t max_leaf, edx;
    bool sse2;
  } cases[] = {
      {"SSE only (Pentium III, Athlon XP)", 2, kFpuMmxFxsr | kSse, false},
      {"SSE2 only", 1, kSse2, true},
      {"SSE and SSE2", 13, kFpuMmxFxsr | kSse | kSse2, true},
      {"neither", 1, kFpuMmxFxsr, false},
      {"no bits at all", 1, 0, false},
      {"every bit but SSE2", 1, ~kSse2, false},
      {"every bit", 0x20, ~uint32_t{0}, true},
      {"leaf 1 unavailable, its EDX read as SSE2", 0, kSse | kSse2, false},
      {"leaf 1 unavailable, nothing read", 0, 0, false},
  };
  for (const auto &c : cases) EXPECT_EQ(Sse2InCpuid(c.max_leaf, c.edx), c.sse2) << c.what;
}

#if defined(_WIN32)
// The probe against Windows' own word on the processor it runs on.
TEST(Cpuid, TheProbeAgreesWithWindows) {
  EXPECT_EQ(CpuHasSse2(), IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0);
}
#endif

}  // namespace

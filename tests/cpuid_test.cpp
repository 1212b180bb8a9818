// The processor checks' decisions, on the CPUID bits of processors the
// test machines are not: a Pentium III or Athlon XP has SSE but not SSE2,
// and must be given the portable search; a processor without AVX2, or an
// OS that does not save the 32-byte registers, must not get the AVX2 one.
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

// Leaf 1's ECX, leaf 7's EBX and XCR0's bits as the manuals number them.
const uint32_t kOsxsave = uint32_t{1} << 27, kAvx = uint32_t{1} << 28, kAvx2 = uint32_t{1} << 5;
const uint32_t kSse3Ssse3 = 0x00000201, kBmi1Bmi2 = 0x00000108;
const uint64_t kX87 = 1, kXmm = 2, kYmm = 4, kAvx512State = 0xE0;

TEST(Cpuid, Avx2NeedsTheProcessorsBitsAndTheOsSavingYmm) {
  const uint32_t avx_ecx = kSse3Ssse3 | kOsxsave | kAvx;
  const struct {
    const char *what;
    uint32_t max_leaf, leaf1_ecx, leaf7_ebx;
    uint64_t xcr0;
    bool avx2;
  } cases[] = {
      {"Haswell on an OS that saves YMM", 0xD, avx_ecx, kAvx2 | kBmi1Bmi2, kX87 | kXmm | kYmm, true},
      {"with AVX-512 state saved too", 0x16, avx_ecx, kAvx2 | kBmi1Bmi2, kX87 | kXmm | kYmm | kAvx512State, true},
      {"every bit", 0x20, ~uint32_t{0}, ~uint32_t{0}, ~uint64_t{0}, true},
      {"Sandy Bridge: AVX without AVX2", 0xD, avx_ecx, 0, kX87 | kXmm | kYmm, false},
      {"Core 2: SSSE3, no AVX, no XSAVE", 0xA, kSse3Ssse3, 0, 0, false},
      {"an OS that has not enabled the YMM state", 0xD, avx_ecx, kAvx2, kX87 | kXmm, false},
      {"an OS that saves YMM but not XMM", 0xD, avx_ecx, kAvx2, kX87 | kYmm, false},
      {"no OSXSAVE: XGETBV not run, XCR0 read as 0", 0xD, avx_ecx & ~kOsxsave, kAvx2, 0, false},
      {"no OSXSAVE, yet XCR0's bits given", 0xD, avx_ecx & ~kOsxsave, kAvx2, kX87 | kXmm | kYmm, false},
      {"AVX2 without AVX (a hypervisor that masks AVX)", 0xD, avx_ecx & ~kAvx, kAvx2, kX87 | kXmm | kYmm, false},
      {"leaf 7 unavailable, its EBX read as AVX2", 6, avx_ecx, kAvx2, kX87 | kXmm | kYmm, false},
      {"leaf 7 the highest", 7, avx_ecx, kAvx2, kX87 | kXmm | kYmm, true},
      {"every bit but AVX2", 0x20, ~uint32_t{0}, ~kAvx2, ~uint64_t{0}, false},
      {"no CPUID at all", 0, 0, 0, 0, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Avx2InCpuid(c.max_leaf, c.leaf1_ecx, c.leaf7_ebx, c.xcr0), c.avx2) << c.what;
}

#if defined(__GNUC__)
// The probe against the compiler runtime's own reading of CPUID and XCR0,
// on the processor and OS the test runs on.
TEST(Cpuid, TheAvx2ProbeAgreesWithTheCompilerRuntime) {
  __builtin_cpu_init();
  EXPECT_EQ(CpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
}
#endif

#if defined(_WIN32)
// The probe against Windows' own word on the processor it runs on.
TEST(Cpuid, TheProbeAgreesWithWindows) {
  EXPECT_EQ(CpuHasSse2(), IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0);
}
#endif

}  // namespace

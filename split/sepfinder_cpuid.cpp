// Whether this x86 processor runs the search's SSE2 path: always on
// x86-64, by CPUID on 32-bit x86. Compiled without SSE2, since it runs first.
#include <atomic>
#include <cstdint>

#include "sepfinder_paths.h"

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace {

// What the processor says, read as little as can be; Sse2InCpuid decides.
bool ProbeSse2() {
#if defined(__x86_64__) || defined(_M_X64)
  return true;
#elif defined(_MSC_VER)
  int regs[4] = {};
  __cpuid(regs, 0);
  const uint32_t max_leaf = static_cast<uint32_t>(regs[0]);
  int leaf1[4] = {};
  if (max_leaf >= 1) __cpuid(leaf1, 1);
  return Sse2InCpuid(max_leaf, static_cast<uint32_t>(leaf1[3]));
#else
  // 0 where the processor has no CPUID, whose leaf 1 would then fault.
  const uint32_t max_leaf = __get_cpuid_max(0, nullptr);
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (max_leaf >= 1) __cpuid(1, a, b, c, d);
  return Sse2InCpuid(max_leaf, d);
#endif
}

}  // namespace

bool Sse2InCpuid(uint32_t max_leaf, uint32_t leaf1_edx) {
  const uint32_t sse2 = uint32_t{1} << 26;  // bit 25 is SSE, which a Pentium III has without SSE2
  return max_leaf >= 1 && (leaf1_edx & sse2) != 0;
}

bool CpuHasSse2() {
  // A fact about the processor, found on first use and the same ever after.
  static std::atomic<signed char> known{-1};
  signed char has = known.load(std::memory_order_relaxed);
  if (has < 0) {
    has = ProbeSse2() ? 1 : 0;
    known.store(has, std::memory_order_relaxed);
  }
  return has != 0;
}

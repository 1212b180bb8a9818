// Whether this x86 processor runs the search's SSE2 path: always on
// x86-64, by CPUID on 32-bit x86. Compiled without SSE2, since it runs first.
#include <atomic>

#include "sepfinder_paths.h"

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace {

bool ProbeSse2() {
#if defined(__x86_64__) || defined(_M_X64)
  return true;
#elif defined(_MSC_VER)
  int regs[4];
  __cpuid(regs, 1);
  return (regs[3] & (1 << 26)) != 0;
#else
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
#endif
}

}  // namespace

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

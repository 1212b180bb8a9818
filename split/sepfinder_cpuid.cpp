// Whether this x86 processor runs the search's vector paths: SSE2 always
// on x86-64 and by CPUID on 32-bit x86; AVX2 by CPUID and XGETBV, where
// the OS also saves the 32-byte registers. Compiled without SIMD, since it
// runs first.
#include <atomic>
#include <cstdint>

#include "sepfinder_paths.h"

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace {

// CPUID's registers for a leaf (sub-leaf 0), zero where the leaf is past
// max_leaf, whose answer would then be another leaf's.
struct CpuidRegs {
  uint32_t eax, ebx, ecx, edx;
};

// The highest basic leaf: a leaf past it answers as another leaf would.
uint32_t MaxLeaf() {
#if defined(_MSC_VER)
  int regs[4] = {};
  __cpuid(regs, 0);
  return static_cast<uint32_t>(regs[0]);
#else
  return static_cast<uint32_t>(__get_cpuid_max(0, nullptr));  // 0 where the processor has no CPUID, whose leaf 1 would then fault
#endif
}

CpuidRegs Cpuid(uint32_t max_leaf, uint32_t leaf) {
  CpuidRegs r = {0, 0, 0, 0};
  if (leaf > max_leaf) return r;
#if defined(_MSC_VER)
  int regs[4] = {};
  __cpuidex(regs, static_cast<int>(leaf), 0);
  r = {static_cast<uint32_t>(regs[0]), static_cast<uint32_t>(regs[1]), static_cast<uint32_t>(regs[2]),
       static_cast<uint32_t>(regs[3])};
#else
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, 0, a, b, c, d);
  r = {a, b, c, d};
#endif
  return r;
}

// XCR0, the register state the OS saves; only once CPUID's OSXSAVE bit has
// said that XGETBV exists. As bytes, since older assemblers lack its name.
uint64_t Xcr0() {
#if defined(_MSC_VER)
  return _xgetbv(0);
#else
  uint32_t low = 0, high = 0;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return static_cast<uint64_t>(high) << 32 | low;
#endif
}

const uint32_t kOsxsave = uint32_t{1} << 27, kAvx = uint32_t{1} << 28, kAvx2 = uint32_t{1} << 5;
const uint64_t kXmmYmmState = 0x6;  // XCR0 bits 1 (SSE) and 2 (AVX)

// What the processor says, read as little as can be; the InCpuid functions decide.
bool ProbeSse2() {
#if defined(__x86_64__) || defined(_M_X64)
  return true;
#else
  const uint32_t max_leaf = MaxLeaf();
  return Sse2InCpuid(max_leaf, Cpuid(max_leaf, 1).edx);
#endif
}

bool ProbeAvx2() {
  const uint32_t max_leaf = MaxLeaf();
  const uint32_t leaf1_ecx = Cpuid(max_leaf, 1).ecx;
  const uint64_t xcr0 = max_leaf >= 1 && (leaf1_ecx & kOsxsave) != 0 ? Xcr0() : 0;
  return Avx2InCpuid(max_leaf, leaf1_ecx, Cpuid(max_leaf, 7).ebx, xcr0);
}

// A fact about the processor, found on first use and the same ever after.
bool Known(std::atomic<signed char> *known, bool (*probe)()) {
  signed char has = known->load(std::memory_order_relaxed);
  if (has < 0) {
    has = probe() ? 1 : 0;
    known->store(has, std::memory_order_relaxed);
  }
  return has != 0;
}

}  // namespace

bool Sse2InCpuid(uint32_t max_leaf, uint32_t leaf1_edx) {
  const uint32_t sse2 = uint32_t{1} << 26;  // bit 25 is SSE, which a Pentium III has without SSE2
  return max_leaf >= 1 && (leaf1_edx & sse2) != 0;
}

bool Avx2InCpuid(uint32_t max_leaf, uint32_t leaf1_ecx, uint32_t leaf7_ebx, uint64_t xcr0) {
  // The processor has AVX2 (and AVX, whose encoding it uses); the OS has
  // enabled XSAVE and saves both the 16- and the 32-byte registers'
  // state, without which a thread switch would lose their upper halves.
  const bool processor = max_leaf >= 7 && (leaf1_ecx & kAvx) != 0 && (leaf7_ebx & kAvx2) != 0;
  const bool os = (leaf1_ecx & kOsxsave) != 0 && (xcr0 & kXmmYmmState) == kXmmYmmState;
  return processor && os;
}

bool CpuHasSse2() {
  static std::atomic<signed char> known{-1};
  return Known(&known, ProbeSse2);
}

bool CpuHasAvx2() {
  static std::atomic<signed char> known{-1};
  return Known(&known, ProbeAvx2);
}

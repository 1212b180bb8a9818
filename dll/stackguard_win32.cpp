// The stack cookies' guard value and the routine that a failed check calls,
// for code built with -fstack-protector-strong. GCC's libssp would seed the
// guard through ADVAPI32, a third import; this seeds it from what KERNEL32
// and the processor give, as the /GS runtime does, and a failed check ends
// the process at once, as /GS does: nothing more runs on a stack that is
// known to be overwritten.
#include <windows.h>

#include <cstdint>

namespace {

// Nonzero before the seeding, as /GS's default cookie is.
constexpr uintptr_t kUnseededGuard = 0xBB40E64Eu;

constexpr DWORD kFastFailAvailable = 23;        // PF_FASTFAIL_AVAILABLE
constexpr unsigned kStackCookieCheckFailure = 2;  // FAST_FAIL_STACK_COOKIE_CHECK_FAILURE

}  // namespace

extern "C" {

uintptr_t __stack_chk_guard = kUnseededGuard;

[[noreturn]] void __stack_chk_fail() {
  // Ends the process with STATUS_STACK_BUFFER_OVERRUN without running any
  // handler; where the system cannot, the same status by the ordinary way.
  if (IsProcessorFeaturePresent(kFastFailAvailable)) __asm__ __volatile__("int $0x29" : : "c"(kStackCookieCheckFailure));
  TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
  __builtin_trap();
}

}  // extern "C"

namespace {

// First of the constructors, before any guarded code runs; unguarded
// itself, or its own check would fail on the new value. The time, the
// counters and the ids differ from one start to the next, the addresses
// with ASLR.
__attribute__((constructor(101), no_stack_protector)) void SeedStackGuard() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uint64_t seed = (static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) ^
                  static_cast<uint64_t>(counter.QuadPart) ^ __builtin_ia32_rdtsc();
  seed ^= static_cast<uint64_t>(GetCurrentProcessId()) << 32 ^ GetCurrentThreadId() ^
          static_cast<uint64_t>(GetTickCount()) << 16;
  seed ^= reinterpret_cast<uintptr_t>(&counter) ^ reinterpret_cast<uintptr_t>(&__stack_chk_guard) << 7;
  uintptr_t guard = static_cast<uintptr_t>(seed ^ seed >> 32);
  __stack_chk_guard = guard != 0 && guard != kUnseededGuard ? guard : kUnseededGuard ^ 0x5A5A;
}

}  // namespace

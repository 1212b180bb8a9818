// The floating-point state a host leaves in the x87 control word and in
// MXCSR, read and set directly, since C's <cfenv> cannot set x87
// precision or say what is pending in the x87 status word.
#ifndef BRANTLECOVE_TESTS_FPENV_H
#define BRANTLECOVE_TESTS_FPENV_H

#include <cstdint>

struct FpControl {
  uint16_t x87;   // control word: masks, precision, rounding
  uint32_t sse;   // MXCSR, flags cleared
};

// x87 control word fields.
enum : uint16_t {
  X87Invalid = 1 << 0, X87ZeroDivide = 1 << 2, X87Overflow = 1 << 3, X87AllMasks = 0x3F,
  X87PrecisionMask = 3 << 8, X87Single = 0 << 8, X87Double = 2 << 8, X87Extended = 3 << 8,
  X87RoundMask = 3 << 10,  // nearest 0, down 1, up 2, toward zero 3
};
// MXCSR fields.
enum : uint32_t {
  SseFlags = 0x3F, SseInvalid = 1 << 7, SseZeroDivide = 1 << 9, SseOverflow = 1 << 10, SseAllMasks = 0x3F << 7,
  SseRoundMask = 3 << 13,
};

inline FpControl ReadFpControl() {
  FpControl c;
  asm volatile("fnstcw %0" : "=m"(c.x87));
  asm volatile("stmxcsr %0" : "=m"(c.sse));
  c.sse &= ~uint32_t{SseFlags};
  return c;
}

// Exception flags raised and not yet cleared: x87 status bits 0-5 in the
// low byte, MXCSR flags in the next.
inline unsigned PendingFpFlags() {
  uint16_t status;
  uint32_t mxcsr;
  asm volatile("fnstsw %0" : "=m"(status));
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  return (status & 0x3Fu) | (mxcsr & SseFlags) << 8;
}

// Clears every flag first, so an unmasked exception cannot fire at once.
inline void LoadFpControl(FpControl c) {
  uint32_t mxcsr = c.sse & ~uint32_t{SseFlags};
  asm volatile("fnclex");
  asm volatile("fldcw %0" : : "m"(c.x87));
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

#endif

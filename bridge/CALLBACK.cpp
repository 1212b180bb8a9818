// CALLBACK: the host callback wrappers.
#include "CALLBACK.h"

#include <climits>

namespace {

// 16-bit quantities travel sign-extended to a full slot.
HostSlot Int16Slot(int16_t value) { return static_cast<HostSlot>(value); }

HostSlot Address(const void *p) { return reinterpret_cast<HostSlot>(p); }

}  // namespace

void sthandle(const char *src, unsigned char *dst) {
  int copied = 0;
  while (copied < 255) {
    dst[1 + copied] = static_cast<unsigned char>(src[copied]);
    if (src[copied] == '\0') break;
    ++copied;
  }
  dst[0] = static_cast<unsigned char>(copied);
}

HostSlot GetFuncParm(int16_t id, int16_t type, int32_t max_len, void *dst, HostCallback cb) {
  return cb(Int16Slot(OpGetFuncParm), Int16Slot(id), Int16Slot(type), static_cast<HostSlot>(max_len), Address(dst));
}

int32_t DoubleBitsToInt32(uint64_t bits) {
  const int exponent = static_cast<int>(bits >> 52 & 0x7FF) - 1023;
  if (exponent < 0) return 0;  // |value| < 1, zeros and denormals included
  // From 2^31 on, infinities and NaNs included, the value is out of range;
  // -2^31 itself truncates to the same result.
  if (exponent >= 31) return INT32_MIN;
  const uint64_t mantissa = (bits & 0xFFFFFFFFFFFFF) | uint64_t{1} << 52;
  const uint32_t magnitude = static_cast<uint32_t>(mantissa >> (52 - exponent));
  return static_cast<int32_t>(bits >> 63 ? 0u - magnitude : magnitude);
}

int32_t GetFuncParmInt2(int16_t id, HostCallback cb) {
  // Received as bits: even loading a signalling NaN into the FPU would raise.
  uint64_t bits = 0;  // +0.0, should the host leave it unwritten
  GetFuncParm(id, TypeNumber, sizeof bits, &bits, cb);
  return DoubleBitsToInt32(bits);
}

FieldRef GetFldRef(const char *name, HostCallback cb) {
  unsigned char counted[FieldNameBufSize];
  sthandle(name, counted);
  return static_cast<FieldRef>(cb(Int16Slot(OpGetFldRef), Address(counted)));
}

HostSlot GetFldVal(FieldRef ref, int16_t type, int32_t len, void *dst, HostCallback cb) {
  return cb(Int16Slot(OpGetFldVal), Int16Slot(ref), Int16Slot(type), static_cast<HostSlot>(len), Address(dst));
}

HostSlot SetFldVal(FieldRef ref, int16_t type, const void *src, HostCallback cb) {
  return cb(Int16Slot(OpSetFldVal), Int16Slot(ref), Int16Slot(type), Address(src));
}

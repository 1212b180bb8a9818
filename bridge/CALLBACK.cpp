// CALLBACK: the host callback wrappers.
#include "CALLBACK.h"

#include <climits>

namespace {

// 16-bit quantities travel sign-extended to a full slot.
HostSlot Word(int16_t value) { return static_cast<HostSlot>(value); }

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
  return cb(Word(OpGetFuncParm), Word(id), Word(type), static_cast<HostSlot>(max_len), Address(dst));
}

int32_t DoubleToInt32(double value) {
  // The comparison is false for NaN too; inside the range the cast truncates
  // toward zero whatever the rounding mode.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t GetFuncParmInt2(int16_t id, HostCallback cb) {
  double value = 0.0;
  GetFuncParm(id, TypeNumber, sizeof value, &value, cb);
  return DoubleToInt32(value);
}

FieldRef GetFldRef(const char *name, HostCallback cb) {
  unsigned char counted[FieldNameBufSize];
  sthandle(name, counted);
  return static_cast<FieldRef>(cb(Word(OpGetFldRef), Address(counted)));
}

HostSlot GetFldVal(FieldRef ref, int16_t type, int32_t len, void *dst, HostCallback cb) {
  return cb(Word(OpGetFldVal), Word(ref), Word(type), static_cast<HostSlot>(len), Address(dst));
}

HostSlot SetFldVal(FieldRef ref, int16_t type, const void *src, HostCallback cb) {
  return cb(Word(OpSetFldVal), Word(ref), Word(type), Address(src));
}

// CALLBACK: typed wrappers around the host's one callback entry.
//
// Every request to the host goes through here, one callback call per
// wrapper. The callback is passed in as the last argument and never kept.
#ifndef BRANTLECOVE_CALLBACK_H
#define BRANTLECOVE_CALLBACK_H

#include <cstdint>

// One argument slot of a host call: 32 bits on Win32, pointer-wide on a
// 64-bit development build, so addresses fit either way.
typedef intptr_t HostSlot;

// The operation code comes first; the caller removes the arguments.
typedef HostSlot (*HostCallback)(HostSlot op, ...);

typedef int16_t FieldRef;

// The host's callback operations. The simulated host serves each one from
// its row in simhost/hostops.h, which also says how many argument slots
// follow the code.
enum HostOp : int16_t { OpGetFldRef = 28, OpSetFldVal = 30, OpGetFldVal = 38, OpGetFuncParm = 51 };

enum HostType : int16_t { TypeNumber = 0, TypeCString = 2, TypeLength = 4, TypeHandle = 8 };

enum HostId : int16_t { ReturnField = 202, ParmCount = 210, Parm1 = 211, Parm2 = 212, Parm3 = 213 };

// A length byte, then up to 255 characters of the name (and its NUL when
// it fits), as the host looks fields up.
enum { FieldNameBufSize = 256 };
void sthandle(const char *src, unsigned char *dst);

HostSlot GetFuncParm(int16_t id, int16_t type, int32_t max_len, void *dst, HostCallback cb);
// Returns a signed 32-bit integer, whatever the name says: the name is the
// host protocol's, for a 2-byte integer, and stays so that it reads as the
// host's descriptions do. The numeric argument truncated toward zero; NaN
// or a value outside the signed 32-bit range gives INT32_MIN. An argument
// the host leaves unwritten reads as 0. A caller that wants 16 bits (the
// argument count) keeps the low half, and the library takes a piece number
// whole, so that piece 65537 is not piece 1.
int32_t GetFuncParmInt2(int16_t id, HostCallback cb);
// The same conversion on the bits of an IEEE 754 double. It is done in
// integers, so no floating-point state of the host's can change it or be
// changed by it, and no exception can be raised.
int32_t DoubleBitsToInt32(uint64_t bits);
// 0 when no field has that name.
FieldRef GetFldRef(const char *name, HostCallback cb);
HostSlot GetFldVal(FieldRef ref, int16_t type, int32_t len, void *dst, HostCallback cb);
HostSlot SetFldVal(FieldRef ref, int16_t type, const void *src, HostCallback cb);

#endif

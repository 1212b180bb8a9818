// brantlecove: the library's one host function.
//
//   brantlecove('field', sep)     hands out the field's text up to the first
//                                 sep and removes that piece and sep from it
//   brantlecove('field', sep, N)  returns piece N (negative N counts from
//                                 the end) and leaves the field alone
#ifndef BRANTLECOVE_H
#define BRANTLECOVE_H

#include "CALLBACK.h"

// The entry uses the standard calling convention on 32-bit Windows (24
// bytes of arguments) and a plain C call elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define BRANTLECOVE_ENTRY __stdcall
#else
#define BRANTLECOVE_ENTRY
#endif

// 32-bit Windows promises the entry only a 4-byte-aligned stack; the
// search's SSE2 code below it may keep 16-byte values there.
#if defined(__GNUC__) && defined(__i386__)
#define BRANTLECOVE_REALIGN __attribute__((force_align_arg_pointer))
#else
#define BRANTLECOVE_REALIGN
#endif

enum { MsgEvaluate = 1 };

// The argument limits. The library sets them: the function asks the host
// (GetFuncParm's maximum length) for at most this many characters of the
// field name and of the separator, and the host cuts a longer argument to
// that many, one byte a character. Tests, the fuzzer's model, the benches
// and the try tool's texts take the numbers from here.
enum { FieldNameMax = 127, SepMax = 23 };

extern "C" void BRANTLECOVE_ENTRY Brantlecove(HostSlot msg, HostSlot reserved1, HostSlot reserved2,
                                              HostSlot reserved3, HostSlot reserved4, HostCallback cb);

typedef void(BRANTLECOVE_ENTRY *BrantlecoveEntry)(HostSlot, HostSlot, HostSlot, HostSlot, HostSlot,
                                                  HostCallback);

#endif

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

enum { MsgEvaluate = 1 };

extern "C" void BRANTLECOVE_ENTRY Brantlecove(HostSlot msg, HostSlot reserved1, HostSlot reserved2,
                                              HostSlot reserved3, HostSlot reserved4, HostCallback cb);

typedef void(BRANTLECOVE_ENTRY *BrantlecoveEntry)(HostSlot, HostSlot, HostSlot, HostSlot, HostSlot,
                                                  HostCallback);

// The leftmost occurrence of sep (sep_len >= 1) among the len bytes at
// text, or null. Never reads outside either range.
const unsigned char *FindSep(const unsigned char *text, int32_t len, const unsigned char *sep,
                             int32_t sep_len);

#endif

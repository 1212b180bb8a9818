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

// A separator prepared for searching. It points at the separator's bytes;
// from 4 bytes on it carries a skip table over hashes of a window's last
// two bytes.
enum { kLongSep = 4, SepHashSize = 256 };
struct SepFinder {
  const unsigned char *bytes;
  int32_t len;
  unsigned char stride;       // the shift for a pair the separator lacks
  unsigned char final_shift;  // the shift after a candidate that failed
  unsigned char shift[SepHashSize];  // 0 marks a candidate
};

void PrepareSep(SepFinder *finder, const unsigned char *sep, int32_t len);  // len >= 1

// The leftmost occurrence of the separator among the len bytes at text, or
// null. Byte-exact; never reads outside the text or the separator.
const unsigned char *FindSep(const SepFinder &finder, const unsigned char *text, int32_t len);

#endif

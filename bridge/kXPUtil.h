// kXPUtil: the movable memory blocks that carry text values between the
// library and the host, and the handle-text layout both sides share.
//
// No other module calls the memory manager. The build picks one
// implementation: the Windows global memory manager, or a strict stand-in
// for development machines (kXPUtil_standin.h).
#ifndef BRANTLECOVE_KXPUTIL_H
#define BRANTLECOVE_KXPUTIL_H

#include <cstdint>

// A movable block (an HGLOBAL on Windows); null means no block.
typedef void *XPHandle;

// C linkage, as befits a module of plain functions; it also lets tests
// reroute the library's calls at link time.
extern "C" {

// Blocks up to this size are allocated zero-filled.
enum { XPZeroFillLimit = 8192 };

// Zero-filled when size <= XPZeroFillLimit; above that the contents are
// undefined.
XPHandle NewXPHandle(int32_t size);
// 0 on success (the variable then holds the new handle), 1 on failure (the
// variable and its block are left as they were).
int32_t ResizeXPHandle(XPHandle *handle, int32_t size);
// Address of the first byte, stable until the matching unlock; null on failure.
void *LockXPHandle(XPHandle handle);
int32_t UnlockXPHandle(XPHandle handle);
// Frees the block even while it is locked.
void DisposeXPHandle(XPHandle handle);
// The block's size in bytes as the memory manager reports it, locked or
// not: what a length word must fit in. 0 when the handle names no block; a
// size past INT32_MAX reads as INT32_MAX.
//
// Windows may report more than was asked for: Wine 10 reports up to 8 bytes
// more, after some shrinks in place and for some blocks of a few bytes (10
// for 2). So the library refuses a length word only past this size (a
// manager that reports more lets at most that slack be read, never memory
// outside the block), and tests hold it to the sizes it asks for, never to
// what this reports.
int32_t SizeXPHandle(XPHandle handle);

}  // extern "C"

// Handle text: a signed 32-bit little-endian length, then that many bytes.
enum { XPTextHeader = 4 };

inline int32_t GetXPTextLen(const void *block) {
  const unsigned char *b = static_cast<const unsigned char *>(block);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

inline void SetXPTextLen(void *block, int32_t len) {
  unsigned char *b = static_cast<unsigned char *>(block);
  uint32_t u = static_cast<uint32_t>(len);
  b[0] = static_cast<unsigned char>(u);
  b[1] = static_cast<unsigned char>(u >> 8);
  b[2] = static_cast<unsigned char>(u >> 16);
  b[3] = static_cast<unsigned char>(u >> 24);
}

inline unsigned char *XPTextBytes(void *block) {
  return static_cast<unsigned char *>(block) + XPTextHeader;
}

#endif

// kXPUtil over a strict in-process stand-in for movable blocks.
#include "kXPUtil_standin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace {

// Keeps each movable block as a heap record whose address is the handle, with the bytes in a
// separate allocation so they can move while the handle stays the same. A set of live records
// backs the handle checks and the leak counts. The library's entry points at the end forward to
// the XPStandIn functions, so both kinds of caller share the same blocks and rules. A block's
// bytes may be used only between lock and unlock, and it must be unlocked before a resize.
struct Block {
  unsigned char *bytes;
  int32_t size;
  int locks;
};

// Built on first use, so a call made during another file's static initialisation finds it ready.
std::unordered_set<Block *> &LiveBlocks() {
  static std::unordered_set<Block *> live;
  return live;
}

bool strict = true;

[[noreturn]] void Misuse(const char *what, XPHandle handle) {
  std::fprintf(stderr, "movable-block stand-in: %s (handle %p)\n", what, handle);
  std::abort();
}

// Looks the pointer up by value before anything reads through it, so a null or stale handle aborts
// without touching freed memory.
Block *BlockOf(XPHandle handle, const char *op) {
  Block *b = static_cast<Block *>(handle);
  if (LiveBlocks().count(b) == 0) Misuse(op, handle);
  return b;
}

unsigned char *NewBytes(int32_t size) {
  // Asks for at least one byte, since malloc(0) may return null and would pass for exhaustion.
  unsigned char *bytes = static_cast<unsigned char *>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (bytes == nullptr) Misuse("out of memory", nullptr);
  return bytes;
}

void FreeBytes(unsigned char *bytes, int32_t size) {
  if (strict) std::memset(bytes, XPStandInDeadPoison, static_cast<size_t>(size));
  std::free(bytes);
}

// Moves the bytes to a fresh address so a stale pointer never sees them.
void MoveBytes(Block *b, int32_t new_size, bool zero_fill) {
  // Growing 6 to 10 keeps 6 bytes and fills 4; shrinking 10 to 6 keeps 6 and fills none.
  int32_t kept = b->size < new_size ? b->size : new_size;
  unsigned char *fresh;
  if (strict) {
    fresh = NewBytes(new_size);
    std::memcpy(fresh, b->bytes, static_cast<size_t>(kept));
    FreeBytes(b->bytes, b->size);
  } else {
    fresh = static_cast<unsigned char *>(std::realloc(b->bytes, new_size > 0 ? static_cast<size_t>(new_size) : 1));
    if (fresh == nullptr) Misuse("out of memory", b);
  }
  if (new_size > kept && (zero_fill || strict))
    std::memset(fresh + kept, zero_fill ? 0 : XPStandInPoison, static_cast<size_t>(new_size - kept));
  b->bytes = fresh;
  b->size = new_size;
}

}  // namespace

void XPStandInSetStrict(bool on) { strict = on; }

int XPStandInLiveBlocks() { return static_cast<int>(LiveBlocks().size()); }

int XPStandInLockedBlocks() {
  int locked = 0;
  for (const Block *b : LiveBlocks()) locked += b->locks > 0;
  return locked;
}

bool XPStandInIsBlock(XPHandle handle) { return LiveBlocks().count(static_cast<Block *>(handle)) != 0; }

int32_t XPStandInSize(XPHandle handle) { return BlockOf(handle, "size of an unknown handle")->size; }

int XPStandInLockCount(XPHandle handle) { return BlockOf(handle, "lock count of an unknown handle")->locks; }

XPHandle XPStandInAlloc(int32_t size) {
  if (size < 0) return nullptr;
  Block *b = new Block{NewBytes(size), size, 0};
  // When strict, 8192 bytes start as zeros and 8193 as poison; otherwise the larger block is left
  // unfilled.
  if (size <= XPZeroFillLimit || strict)
    std::memset(b->bytes, size > XPZeroFillLimit ? XPStandInPoison : 0, static_cast<size_t>(size));
  LiveBlocks().insert(b);
  return b;
}

XPHandle XPStandInRealloc(XPHandle handle, int32_t size, bool zero_fill) {
  Block *old = BlockOf(handle, "resize of an unknown handle");
  // Checked before the size, so a locked block aborts even for a negative size, which otherwise
  // returns null and changes nothing.
  if (old->locks > 0) Misuse("resize of a locked block", handle);
  if (size < 0) return nullptr;
  if (!strict) {
    MoveBytes(old, size, zero_fill);
    return old;
  }
  // A new handle every time, so a caller that keeps the old one is caught.
  Block *b = new Block{old->bytes, old->size, 0};
  // Frees the bytes both records point to, so the old record is then deleted alone. It is still
  // allocated when the new one is made, which keeps the two handles distinct.
  MoveBytes(b, size, zero_fill);
  LiveBlocks().erase(old);
  delete old;
  LiveBlocks().insert(b);
  return b;
}

void *XPStandInLock(XPHandle handle) {
  Block *b = BlockOf(handle, "lock of an unknown handle");
  ++b->locks;
  return b->bytes;
}

void XPStandInUnlock(XPHandle handle) {
  Block *b = BlockOf(handle, "unlock of an unknown handle");
  if (b->locks == 0) Misuse("unlock of a block that is not locked", handle);
  // Nested locks keep the address; only the last unlock moves the bytes.
  if (--b->locks == 0 && strict) MoveBytes(b, b->size, false);
}

void XPStandInFree(XPHandle handle) {
  Block *b = BlockOf(handle, "dispose of an unknown handle");
  FreeBytes(b->bytes, b->size);
  LiveBlocks().erase(b);
  delete b;
}

XPHandle NewXPHandle(int32_t size) { return XPStandInAlloc(size); }

int32_t ResizeXPHandle(XPHandle *handle, int32_t size) {
  XPHandle resized = XPStandInRealloc(*handle, size, true);
  if (resized == nullptr) return 1;
  *handle = resized;
  return 0;
}

void *LockXPHandle(XPHandle handle) { return XPStandInLock(handle); }

int32_t UnlockXPHandle(XPHandle handle) {
  XPStandInUnlock(handle);
  // After two locks, the first unlock returns 1 and the second 0.
  return XPStandInLockCount(handle) > 0;
}

void DisposeXPHandle(XPHandle handle) { XPStandInFree(handle); }

int32_t SizeXPHandle(XPHandle handle) { return XPStandInSize(handle); }

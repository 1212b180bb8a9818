// The development stand-in's own strictness, which the other tests lean on.
#include <cstring>

#include <gtest/gtest.h>

#include "kXPUtil_standin.h"
#include "libtest.h"

namespace {

class StandIn : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetLibraryFaults();
    EXPECT_EQ(XPStandInLiveBlocks(), 0);
  }
};

// One byte over the limit makes index XPZeroFillLimit the last byte, so both ends are checked.
TEST_F(StandIn, PoisonsBlocksAboveTheZeroFillLimit) {
  XPHandle h = NewXPHandle(XPZeroFillLimit + 1);
  const unsigned char *p = static_cast<const unsigned char *>(LockXPHandle(h));
  EXPECT_EQ(p[0], XPStandInPoison);
  EXPECT_EQ(p[XPZeroFillLimit], XPStandInPoison);
  UnlockXPHandle(h);
  DisposeXPHandle(h);
}

// Locks nest: after two locks, the first unlock leaves the address alone and only the second lets
// the block move.
TEST_F(StandIn, MovesOnLastUnlockAndHandsOutANewHandleOnResize) {
  XPHandle h = NewXPHandle(8);
  void *first = LockXPHandle(h);
  EXPECT_EQ(LockXPHandle(h), first);  // stable while locked
  UnlockXPHandle(h);
  EXPECT_EQ(LockXPHandle(h), first);
  UnlockXPHandle(h);
  UnlockXPHandle(h);
  void *second = LockXPHandle(h);
  EXPECT_NE(second, first);
  std::memcpy(second, "abcdefgh", 8);
  UnlockXPHandle(h);

  // The resize overwrites h, so the old value is kept for comparison.
  XPHandle old = h;
  ASSERT_EQ(ResizeXPHandle(&h, 6), 0);
  EXPECT_NE(h, old);
  EXPECT_FALSE(XPStandInIsBlock(old));
  EXPECT_EQ(std::memcmp(LockXPHandle(h), "abcdef", 6), 0);
  EXPECT_EQ(XPStandInLockedBlocks(), 1);
  DisposeXPHandle(h);  // still locked
  EXPECT_EQ(XPStandInLockedBlocks(), 0);
}

// Arming zeroes the op's count: with k = 2 the calls count 1, 2, 3 and only the second fails.
TEST_F(StandIn, FailsTheKthCallOfAnOp) {
  FailLibraryCall(LibOpNew, 2);
  XPHandle a = NewXPHandle(4);
  EXPECT_EQ(NewXPHandle(4), nullptr);
  XPHandle b = NewXPHandle(4);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(LibraryCalls(LibOpNew), 3);

  FailLibraryCall(LibOpLock, 1);
  EXPECT_EQ(LockXPHandle(a), nullptr);
  EXPECT_EQ(XPStandInLockCount(a), 0);

  unsigned char *p = static_cast<unsigned char *>(LockXPHandle(b));
  std::memcpy(p, "wxyz", 4);
  UnlockXPHandle(b);
  // A failed resize keeps handle, size and bytes, so b still has to be disposed.
  FailLibraryCall(LibOpResize, 1);
  XPHandle kept = b;
  EXPECT_EQ(ResizeXPHandle(&b, 2), 1);
  EXPECT_EQ(b, kept);
  EXPECT_EQ(XPStandInSize(b), 4);
  EXPECT_EQ(std::memcmp(LockXPHandle(b), "wxyz", 4), 0);
  UnlockXPHandle(b);
  DisposeXPHandle(a);
  DisposeXPHandle(b);
}

// Each statement dies in a child process, so its undisposed block never counts in this one.
TEST(StandInDeathTest, AbortsOnMisuse) {
  EXPECT_DEATH(
      {
        XPHandle h = NewXPHandle(4);
        UnlockXPHandle(h);
      },
      "not locked");
  EXPECT_DEATH(
      {
        XPHandle h = NewXPHandle(4);
        LockXPHandle(h);
        ResizeXPHandle(&h, 8);
      },
      "resize of a locked block");
  EXPECT_DEATH(
      {
        XPHandle h = NewXPHandle(4);
        DisposeXPHandle(h);
        DisposeXPHandle(h);
      },
      "unknown handle");
}

}  // namespace

// The callback wrappers, the two conversions, and the movable blocks as the
// library relies on them.
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CALLBACK.h"
#include "hostmem.h"
#include "hostops.h"
#include "libtest.h"
#include "kXPUtil.h"

namespace {

// The buffer has the same size whatever the name's length, so cutting a long name is left to
// sthandle. The name goes in as a C string and so ends at its first NUL.
std::vector<unsigned char> Counted(const std::string &name) {
  std::vector<unsigned char> buf(FieldNameBufSize);  // on the heap, so overruns show
  sthandle(name.c_str(), buf.data());
  return buf;
}

// 'abc' becomes a count byte of 3, the letters, then a NUL; the empty name is a zero count
// followed by a NUL.
TEST(Sthandle, BuildsTheLengthPrefixedName) {
  std::vector<unsigned char> abc = Counted("abc");
  EXPECT_EQ(std::vector<unsigned char>(abc.begin(), abc.begin() + 5), (std::vector<unsigned char>{3, 'a', 'b', 'c', 0}));
  std::vector<unsigned char> empty = Counted("");
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(empty[1], 0);

  // The count is one byte, so 255 is the most it can say: a 300-byte name keeps its first 255
  // bytes. The last column tells whether a NUL is expected after the name, which is claimed for
  // 254 bytes but not for 255.
  const struct {
    size_t len, stored;
    bool nul;
  } cases[] = {{254, 254, true}, {255, 255, false}, {300, 255, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.len);
    std::string name;
    // Cycling letters, so that a name copied from the wrong offset would differ.
    for (size_t i = 0; i < c.len; ++i) name += static_cast<char>('a' + i % 26);
    std::vector<unsigned char> buf = Counted(name);
    EXPECT_EQ(buf[0], c.stored);
    EXPECT_EQ(std::string(buf.begin() + 1, buf.begin() + 1 + static_cast<long>(c.stored)), name.substr(0, c.stored));
    if (c.nul) {
      EXPECT_EQ(buf[1 + c.stored], 0);
    }
  }
}

// Copies the bytes, since reading a double through an integer pointer is undefined. 1.0 gives
// 0x3FF0000000000000.
uint64_t Bits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

TEST(DoubleBitsToInt32, TruncatesTowardZeroAndMapsTheRestToIndefinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    int32_t out;
  } cases[] = {
      {3.0, 3}, {2.999, 2}, {1.9, 1}, {1.0, 1}, {0.9999999999999999, 0}, {-0.5, 0}, {-1.9, -1}, {-0.0, 0},
      {5e-324, 0}, {-5e-324, 0}, {65537.0, 65537}, {65536.5, 65536}, {4503599627370495.5, INT32_MIN},
      {2147483647.0, INT32_MAX}, {2147483647.99, INT32_MAX}, {-2147483647.99, -INT32_MAX}, {-2147483648.0, INT32_MIN},
      {-2147483648.99, INT32_MIN}, {2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN}, {3e9, INT32_MIN},
      {-3e9, INT32_MIN}, {1e300, INT32_MIN}, {inf, INT32_MIN}, {-inf, INT32_MIN},
  };
  for (const auto &c : cases) EXPECT_EQ(DoubleBitsToInt32(Bits(c.in)), c.out) << c.in;
  // NaNs, quiet and signalling, of either sign.
  for (uint64_t nan : {0x7FF8000000000000u, 0xFFF8000000000000u, 0x7FF0000000000001u, 0x7FF4000000000000u,
                       0xFFF0000000000001u, 0x7FFFFFFFFFFFFFFFu})
    EXPECT_EQ(DoubleBitsToInt32(nan), INT32_MIN) << std::hex << nan;
}

// Against truncation done by the FPU, quietly, over random bit patterns and
// values around every power of two up to the range's ends.
TEST(DoubleBitsToInt32, AgreesWithTheFpuOnRandomValues) {
  // isless and isgreater compare without raising a flag for a quiet NaN. Both bounds are open, and
  // the lower one is -2147483649 because -2147483648.99 still truncates to -2^31. The range test
  // must come before the cast, which is undefined for values that do not fit.
  auto reference = [](double d) {
    if (std::isnan(d) || !(std::isless(d, 2147483648.0) && std::isgreater(d, -2147483649.0))) return INT32_MIN;
    return static_cast<int32_t>(std::trunc(d));
  };
  // A fixed start makes each run test the same values. It must not be zero, since shifts and xors
  // would keep it at zero for good.
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return state;
  };
  std::vector<double> values;
  // Random patterns mostly fall far outside the range or below 1: just 31 of the 2048 exponents,
  // about one in 66, belong to magnitudes from 1 up to 2^31. The loop after this one fills that
  // gap.
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = next();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    values.push_back(d);
  }
  // Runs from 0.25 to 2^33, past the range's end at 2^31. Around each power it takes both
  // neighbouring doubles and half a unit either way, in both signs.
  for (int e = -2; e <= 33; ++e) {
    double p = std::ldexp(1.0, e);
    for (double d : {p, std::nextafter(p, 0.0), std::nextafter(p, 2 * p), p + 0.5, p - 0.5})
      for (double s : {d, -d}) values.push_back(s);
    // The factor lies from -2 up to just under 2, so the values spread over both signs up to twice
    // the power.
    for (int i = 0; i < 1000; ++i) values.push_back(p * (static_cast<double>(next() % 4000000) / 1e6 - 2.0));
  }
  int wrong = 0;
  for (double d : values) {
    // The count goes up just on a mismatch, and the first five are printed, so a broken conversion
    // does not flood the log. Hexfloat shows the value exactly.
    if (DoubleBitsToInt32(Bits(d)) != reference(d) && ++wrong <= 5) ADD_FAILURE() << std::hexfloat << d;
  }
  EXPECT_EQ(wrong, 0);
}

// A callback that records the slots of its one call and answers with a
// set value, writing a double when asked for a number.
struct Recorded {
  // Index 0 holds the operation, the arguments follow in call order. The object is shared by the
  // tests, so each resets it with rec = {} before its first call.
  std::vector<HostSlot> slots;
  HostSlot answer = 0;
  bool write_number = false;
  double number = 0;
  std::string name;  // the counted name of a GetFldRef
} rec;

// The operation must be one FindHostOp knows, as its entry says how many arguments to read;
// reading more than were passed is undefined. Arguments are read as whole HostSlots, so the
// wrappers have to pass them at that width.
HostSlot Record(HostSlot op, ...) {
  va_list ap;
  va_start(ap, op);
  // Drops what an earlier call left, so the slots describe the latest call.
  rec.slots = {op};
  for (int i = 0; i < FindHostOp(op)->slots; ++i) rec.slots.push_back(va_arg(ap, HostSlot));
  va_end(ap);
  if (op == OpGetFldRef) {
    const unsigned char *counted = reinterpret_cast<const unsigned char *>(rec.slots[1]);
    // Copied during the call, as the name's buffer need not outlive it. The 2 added are the count
    // byte and the closing NUL: for 'name' that is 4 + 2 = 6 bytes.
    rec.name.assign(reinterpret_cast<const char *>(counted), counted[0] + 2u);
  }
  // Slot 4 is the destination, after the operation, parameter, type and size.
  if (op == OpGetFuncParm && rec.write_number) std::memcpy(reinterpret_cast<void *>(rec.slots[4]), &rec.number, 8);
  return rec.answer;
}

// Expected slots are mostly plain numbers, so a changed constant shows up as well as a changed
// order. Negative fields test the widening: -5 and -32768 filled up with zeros from 16 bits would
// arrive as 65531 and 32768.
TEST(Wrappers, PassSlotsSignExtendedInOrder) {
  char buf[8];
  rec = {};
  GetFuncParm(Parm2, TypeCString, SepMax, buf, Record);
  EXPECT_EQ(rec.slots, (std::vector<HostSlot>{51, 212, 2, SepMax, reinterpret_cast<HostSlot>(buf)}));
  int32_t len;
  GetFldVal(-5, TypeLength, 4, &len, Record);
  EXPECT_EQ(rec.slots, (std::vector<HostSlot>{38, -5, 4, 4, reinterpret_cast<HostSlot>(&len)}));
  SetFldVal(ReturnField, TypeCString, buf, Record);
  EXPECT_EQ(rec.slots, (std::vector<HostSlot>{30, 202, 2, reinterpret_cast<HostSlot>(buf)}));
  SetFldVal(-32768, TypeHandle, buf, Record);
  EXPECT_EQ(rec.slots[1], -32768);
}

// -2.7 truncates to -2, where rounding down would give -3.
TEST(Wrappers, GetFuncParmInt2ReadsADouble) {
  rec = {};
  rec.write_number = true;
  rec.number = -2.7;
  EXPECT_EQ(GetFuncParmInt2(Parm3, Record), -2);
  EXPECT_EQ(rec.slots[0], OpGetFuncParm);
  EXPECT_EQ(rec.slots[1], Parm3);
  EXPECT_EQ(rec.slots[2], TypeNumber);
  EXPECT_EQ(rec.slots[3], 8);
  // With nothing written, a result of 0 depends on the wrapper setting its double before the call.
  rec.write_number = false;  // a host that leaves the double alone
  EXPECT_EQ(GetFuncParmInt2(Parm3, Record), 0);
}

// The low 16 bits are taken as signed: 0x1FFFF leaves 0xFFFF, which is -1, and 0x10000 leaves 0.
TEST(Wrappers, GetFldRefKeepsTheLow16Bits) {
  const struct {
    HostSlot answer;
    FieldRef ref;
  } cases[] = {{5, 5}, {0x12340005, 5}, {0x1FFFF, -1}, {0x10000, 0}, {0, 0}};
  for (const auto &c : cases) {
    rec = {};
    rec.answer = c.answer;
    EXPECT_EQ(GetFldRef("name", Record), c.ref) << c.answer;
    EXPECT_EQ(rec.slots[0], OpGetFldRef);
    // The length is given because the literal holds a NUL that a plain C string would drop.
    EXPECT_EQ(rec.name, std::string("\4name\0", 6));
  }
}

// What the library relies on from the movable blocks, on either memory manager.
TEST(XPHandles, AllocateZeroFilledUpToTheLimit) {
  // 4 is the smallest size here because the length word read below takes four bytes.
  for (int32_t size : {4, 100, int32_t{XPZeroFillLimit}}) {
    XPHandle h = NewXPHandle(size);
    ASSERT_NE(h, nullptr);
    EXPECT_GE(HostBlockSize(h), size);  // Windows may give more than asked
    const unsigned char *p = static_cast<const unsigned char *>(LockXPHandle(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetXPTextLen(p), 0);
    int nonzero = 0;
    for (int32_t i = 0; i < size; ++i) nonzero += p[i] != 0;
    EXPECT_EQ(nonzero, 0) << size;
    UnlockXPHandle(h);
    DisposeXPHandle(h);
  }
  // One byte above the limit just the size is checked; the contents are not promised to be zero.
  XPHandle big = NewXPHandle(XPZeroFillLimit + 1);
  ASSERT_NE(big, nullptr);
  EXPECT_GE(HostBlockSize(big), XPZeroFillLimit + 1);
  DisposeXPHandle(big);
}

TEST(XPHandles, ShrinkKeepsTheLeadingBytesAndGrowthIsZeroed) {
  // 12 bytes are a 4-byte length and 8 of text; the later 7 are the length and 'abc'.
  XPHandle h = NewXPHandle(12);
  unsigned char *p = static_cast<unsigned char *>(LockXPHandle(h));
  SetXPTextLen(p, 8);
  std::memcpy(XPTextBytes(p), "abcdefgh", 8);
  SetXPTextLen(p, 3);
  UnlockXPHandle(h);
  // Unlocked first, and passed by address since a resize may change the handle. The old pointer is
  // dead afterwards, so the block is locked again.
  ASSERT_EQ(ResizeXPHandle(&h, 7), 0);
  EXPECT_GE(HostBlockSize(h), 7);
  p = static_cast<unsigned char *>(LockXPHandle(h));
  EXPECT_EQ(GetXPTextLen(p), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(XPTextBytes(p)), 3), "abc");
  UnlockXPHandle(h);
  ASSERT_EQ(ResizeXPHandle(&h, 20000), 0);
  p = static_cast<unsigned char *>(LockXPHandle(h));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(XPTextBytes(p)), 3), "abc");
  int nonzero = 0;
  // Starts at byte 7, which held 'd' before the shrink, so stale text coming back would be
  // counted.
  for (int i = 7; i < 20000; ++i) nonzero += p[i] != 0;
  EXPECT_EQ(nonzero, 0);
  UnlockXPHandle(h);
  DisposeXPHandle(h);
}

// The library's only check of what the host hands over: the size the
// memory manager reports, which may be more than was asked for.
TEST(XPHandles, SizeIsTheBlocksLockedOrNotAndFollowsAResize) {
  // Going to 7 bytes afterwards grows the first three sizes and shrinks the last two.
  for (int32_t size : {0, 3, 4, int32_t{XPZeroFillLimit}, XPZeroFillLimit + 1}) {
    XPHandle h = NewXPHandle(size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SizeXPHandle(h), HostBlockSize(h));
    EXPECT_GE(SizeXPHandle(h), size);
    if (size > 0) {  // Windows hands out a 0-byte block discarded, so unlockable
      ASSERT_NE(LockXPHandle(h), nullptr);
      EXPECT_EQ(SizeXPHandle(h), HostBlockSize(h)) << "locked";
      UnlockXPHandle(h);
    }
    ASSERT_EQ(ResizeXPHandle(&h, 7), 0);
    EXPECT_EQ(SizeXPHandle(h), HostBlockSize(h)) << "resized from " << size;
    EXPECT_GE(SizeXPHandle(h), 7) << "resized from " << size;
    DisposeXPHandle(h);
  }
}

// Two locks are left open on purpose: disposal must free the block whatever its lock count.
TEST(XPHandles, DisposeFreesALockedBlock) {
  long before = LiveBlocks();
  XPHandle h = NewXPHandle(16);
  ASSERT_NE(LockXPHandle(h), nullptr);
  ASSERT_NE(LockXPHandle(h), nullptr);
  EXPECT_EQ(HostBlockLocks(h), 2);
  DisposeXPHandle(h);
  EXPECT_EQ(LiveBlocks(), before);
}

// Looks at the bytes themselves, because a read back through GetXPTextLen would also succeed if
// both functions shared a wrong order.
TEST(XPText, LengthWordIsLittleEndianSigned) {
  unsigned char b[4];
  SetXPTextLen(b, 0x01020304);
  EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{4, 3, 2, 1}));
  SetXPTextLen(b, -2);
  EXPECT_EQ(std::vector<unsigned char>(b, b + 4), (std::vector<unsigned char>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(GetXPTextLen(b), -2);
}

}  // namespace

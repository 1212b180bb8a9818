// The host's protocol numbers as the host knows them, written out here:
// the simulated host reads the same definitions as the library, so a code
// changed in CALLBACK.h would pass every test that goes through it, and
// every call on a real host would end in the empty result.
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CALLBACK.h"
#include "hostmem.h"
#include "libtest.h"

namespace {

TEST(Protocol, EveryCodeTypeAndIdentifierHasTheHostsNumber) {
  const struct {
    const char *name;
    long value, host;
  } numbers[] = {
      {"OpGetFldRef", OpGetFldRef, 28},   {"OpSetFldVal", OpSetFldVal, 30},  {"OpGetFldVal", OpGetFldVal, 38},
      {"OpGetFuncParm", OpGetFuncParm, 51}, {"TypeNumber", TypeNumber, 0},   {"TypeCString", TypeCString, 2},
      {"TypeLength", TypeLength, 4},       {"TypeHandle", TypeHandle, 8},    {"ReturnField", ReturnField, 202},
      {"ParmCount", ParmCount, 210},       {"Parm1", Parm1, 211},            {"Parm2", Parm2, 212},
      {"Parm3", Parm3, 213},               {"MsgEvaluate", MsgEvaluate, 1},
  };
  for (const auto &n : numbers) EXPECT_EQ(n.value, n.host) << n.name;
}

// How many slots follow each code, as the host reads them; nothing here
// comes from the library's list.
int HostSlots(HostSlot op) {
  switch (op) {
    case 28: return 1;
    case 30: return 3;
    case 38: return 4;
    case 51: return 4;
    default: return 0;
  }
}

// The code and its slots, as many as the host reads for that code.
std::vector<HostSlot> ReadCall(HostSlot op, va_list ap) {
  std::vector<HostSlot> call{op};
  for (int i = 0; i < HostSlots(op); ++i) call.push_back(va_arg(ap, HostSlot));
  return call;
}

std::vector<std::vector<HostSlot>> calls;
double number_answer;
// The counted name as the host reads it, during the call: the buffer is
// the wrapper's local and gone once it returns.
std::vector<unsigned char> counted_name;

HostSlot Record(HostSlot op, ...) {
  va_list ap;
  va_start(ap, op);
  std::vector<HostSlot> call = ReadCall(op, ap);
  va_end(ap);
  if (op == 51 && call[2] == 0) std::memcpy(reinterpret_cast<void *>(call[4]), &number_answer, 8);
  if (op == 28) {
    const unsigned char *name = reinterpret_cast<const unsigned char *>(call[1]);
    counted_name.assign(name, name + 2 + name[0]);
  }
  calls.push_back(call);
  return 7;
}

HostSlot At(const void *p) { return reinterpret_cast<HostSlot>(p); }

TEST(Protocol, EachWrapperMakesOneCallWithTheHostsSlots) {
  char buf[SepMax + 1];
  int32_t len;
  void *handle = nullptr;
  struct Case {
    const char *what;
    std::function<HostSlot()> call;
    std::vector<HostSlot> slots;
    HostSlot result;
  };
  number_answer = 3.0;
  const Case cases[] = {
      {"GetFuncParm", [&] { return GetFuncParm(Parm2, TypeCString, SepMax, buf, Record); },
       {51, 212, 2, SepMax, At(buf)}, 7},
      {"GetFuncParmInt2", [&] { return static_cast<HostSlot>(GetFuncParmInt2(Parm3, Record)); }, {51, 213, 0, 8, 0}, 3},
      {"GetFldVal length", [&] { return GetFldVal(5, TypeLength, 4, &len, Record); }, {38, 5, 4, 4, At(&len)}, 7},
      {"GetFldVal handle", [&] { return GetFldVal(-2, TypeHandle, 0, &handle, Record); }, {38, -2, 8, 0, At(&handle)},
       7},
      {"SetFldVal empty result", [&] { return SetFldVal(ReturnField, TypeCString, buf, Record); }, {30, 202, 2, At(buf)},
       7},
      {"SetFldVal handle", [&] { return SetFldVal(1, TypeHandle, &handle, Record); }, {30, 1, 8, At(&handle)}, 7},
      {"GetFldRef", [&] { return static_cast<HostSlot>(GetFldRef("ab", Record)); }, {28, 0}, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    EXPECT_EQ(c.call(), c.result);
    ASSERT_EQ(calls.size(), 1u);
    std::vector<HostSlot> want = c.slots, got = calls[0];
    // The address of a local the wrapper makes is its own to choose.
    if (got.size() == want.size() && want.back() == 0) got.back() = 0;
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(counted_name, (std::vector<unsigned char>{2, 'a', 'b', 0}));
}

// A whole next-piece call on a host that answers by the numbers alone.
struct LiteralHost {
  std::vector<std::vector<HostSlot>> calls;
  std::string field = "ab,cd";
  std::string piece;
  bool piece_set = false;
} lit;

std::string HandleText(HostSlot var) {
  XPHandle h = *reinterpret_cast<XPHandle *>(var);
  const unsigned char *p = static_cast<const unsigned char *>(HostLockBlock(h));
  int32_t n = GetXPTextLen(p);
  std::string text(reinterpret_cast<const char *>(p + 4), static_cast<size_t>(n));
  HostUnlockBlock(h);
  return text;
}

HostSlot Literal(HostSlot op, ...) {
  va_list ap;
  va_start(ap, op);
  std::vector<HostSlot> call = ReadCall(op, ap);
  va_end(ap);
  lit.calls.push_back(call);
  void *dst = call.size() > 4 ? reinterpret_cast<void *>(call[4]) : nullptr;
  if (op == 51 && call[1] == 210 && call[2] == 0) {
    double two = 2;
    std::memcpy(dst, &two, 8);
  } else if (op == 51 && call[1] == 211 && call[2] == 2) {
    std::memcpy(dst, "f", 2);
  } else if (op == 51 && call[1] == 212 && call[2] == 2) {
    std::memcpy(dst, ",", 2);
  } else if (op == 28) {
    const unsigned char *name = reinterpret_cast<const unsigned char *>(call[1]);
    return name[0] == 1 && name[1] == 'f' ? 9 : 0;
  } else if (op == 38 && call[1] == 9 && call[2] == 4) {
    int32_t n = static_cast<int32_t>(lit.field.size());
    std::memcpy(dst, &n, 4);
  } else if (op == 38 && call[1] == 9 && call[2] == 8) {
    XPHandle *var = static_cast<XPHandle *>(dst);
    *var = HostReallocBlock(*var, static_cast<int32_t>(lit.field.size()) + 4);
    unsigned char *p = static_cast<unsigned char *>(HostLockBlock(*var));
    SetXPTextLen(p, static_cast<int32_t>(lit.field.size()));
    std::memcpy(p + 4, lit.field.data(), lit.field.size());
    HostUnlockBlock(*var);
  } else if (op == 30 && call[1] == 202 && call[2] == 8) {
    lit.piece = HandleText(call[3]);
    lit.piece_set = true;
  } else if (op == 30 && call[1] == 9 && call[2] == 8) {
    lit.field = HandleText(call[3]);
  }
  return 0;
}

TEST(Protocol, ANextPieceCallSpeaksTheHostsNumbers) {
  lit = {};
  LibraryEntry()(1, 0, 0, 0, 0, Literal);
  std::vector<std::vector<HostSlot>> shape;
  for (std::vector<HostSlot> call : lit.calls) {
    // Addresses are the library's own; only their slots' places count.
    if (call[0] == 51 || call[0] == 38) call[4] = 0;
    if (call[0] == 28) call[1] = 0;
    if (call[0] == 30) call[3] = 0;
    shape.push_back(call);
  }
  // The numbers are the host's, but for the most characters the function
  // asks for, which are its own.
  EXPECT_EQ(shape, (std::vector<std::vector<HostSlot>>{{51, 210, 0, 8, 0},
                                                       {51, 211, 2, FieldNameMax, 0},
                                                       {28, 0},
                                                       {51, 212, 2, SepMax, 0},
                                                       {38, 9, 4, 4, 0},
                                                       {38, 9, 8, 0, 0},
                                                       {30, 202, 8, 0},
                                                       {30, 9, 8, 0}}));
  EXPECT_TRUE(lit.piece_set);
  EXPECT_EQ(lit.piece, "ab");
  EXPECT_EQ(lit.field, "cd");
}

}  // namespace

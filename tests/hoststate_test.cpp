// The entry inside a host that leaves its own floating-point state (trapping
// exceptions unmasked, other rounding or x87 precision) and, on 32-bit
// Windows, a stack aligned only to 4 bytes. Every row of the behaviour table
// must behave as usual, raise nothing, leave no flag pending and hand the
// control word, MXCSR and stack pointer back as it found them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fpenv.h"
#include "fptrap.h"
#include "behaviour_cases.h"
#include "harness.h"
#include "stackcall.h"

namespace {

struct FpState {
  const char *name;
  uint16_t x87_set, x87_clear;
  uint32_t sse_set, sse_clear;
};

const uint16_t kX87Traps = X87Invalid | X87ZeroDivide | X87Overflow;
const uint32_t kSseTraps = SseInvalid | SseZeroDivide | SseOverflow;

const FpState kStates[] = {
    {"as the process started", 0, 0, 0, 0},
    {"rounding down", 1 << 10, X87RoundMask, 1 << 13, SseRoundMask},
    {"rounding up", 2 << 10, X87RoundMask, 2 << 13, SseRoundMask},
    {"rounding toward zero", 3 << 10, X87RoundMask, 3 << 13, SseRoundMask},
    {"x87 precision single", X87Single, X87PrecisionMask, 0, 0},
    {"x87 precision double", X87Double, X87PrecisionMask, 0, 0},
    {"x87 precision extended", X87Extended, X87PrecisionMask, 0, 0},
    {"invalid unmasked", 0, X87Invalid, 0, SseInvalid},
    {"zero-divide unmasked", 0, X87ZeroDivide, 0, SseZeroDivide},
    {"overflow unmasked", 0, X87Overflow, 0, SseOverflow},
    {"invalid, zero-divide, overflow unmasked", 0, kX87Traps, 0, kSseTraps},
    {"the three unmasked, single precision, rounding up", 2 << 10 | X87Single, kX87Traps | X87RoundMask |
     X87PrecisionMask, 2 << 13, kSseTraps | SseRoundMask},
    {"every exception unmasked", 0, X87AllMasks, 0, SseAllMasks},
};

FpControl Apply(const FpState &s, FpControl base) {
  base.x87 = static_cast<uint16_t>((base.x87 & ~s.x87_clear) | s.x87_set);
  base.sse = (base.sse & ~s.sse_clear) | s.sse_set;
  return base;
}

// The entry under test, called in the chosen state and stack, with what it
// left behind recorded before the test's own state comes back.
struct Guard {
  BrantlecoveEntry entry;
  FpControl state;
  int residue;
  FpControl after;
  unsigned pending;
  bool stack_ok;
} guard;

void BRANTLECOVE_ENTRY GuardedEntry(HostSlot msg, HostSlot, HostSlot, HostSlot, HostSlot, HostCallback cb) {
  FpControl outer = ReadFpControl();
  LoadFpControl(guard.state);
  guard.stack_ok = CallEntryOnStack(guard.entry, msg, cb, guard.residue);
  guard.pending = PendingFpFlags();
  guard.after = ReadFpControl();
  LoadFpControl(outer);
}

TEST(HostState, EveryCaseUnderEveryFloatingPointStateAndStack) {
  ReportFpTraps();
  guard.entry = LibraryEntry();
  const FpControl base = ReadFpControl();
  for (const FpState &state : kStates) {
    for (int residue : StackResiduesToTry()) {
      for (const BehaviourCase &c : BehaviourCases()) {
        std::string context = std::string(state.name) + ", stack residue " + std::to_string(residue) + ", " + c.what;
        SCOPED_TRACE(context);
        SetFpTrapContext(context.c_str());
        guard.state = Apply(state, base);
        guard.residue = residue;
        SimHost host = c.host;
        RunCheckedThrough(GuardedEntry, host);
        SetFpTrapContext("");

        EXPECT_TRUE(guard.stack_ok) << "stack pointer not as the convention leaves it";
        EXPECT_EQ(guard.pending, 0u) << "floating-point flags left raised (x87 low byte, MXCSR high byte)";
        EXPECT_EQ(guard.after.x87, guard.state.x87) << "x87 control word changed";
        EXPECT_EQ(guard.after.sse, guard.state.sse) << "MXCSR changed";
        ASSERT_EQ(ReadFpControl().x87, base.x87);
        EXPECT_EQ(Show(OutcomeOf(host)), Show(c.result));
        EXPECT_EQ(host.fields[0].value, c.field_after);
        EXPECT_EQ(Logged(host, kFetchLine), c.fetched);
      }
    }
  }
}

}  // namespace

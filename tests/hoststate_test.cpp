// The entry inside a host that leaves its own floating-point state (trapping
// exceptions unmasked, other rounding or x87 precision) and, on 32-bit
// Windows, a stack aligned only to 4 bytes. Every call must behave as
// usual, raise nothing, leave no flag pending and hand the control word,
// MXCSR and stack pointer back as it found them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fpenv.h"
#include "fptrap.h"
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

typedef std::optional<std::string> Outcome;

struct Case {
  std::string what;
  SimHost host;
  Outcome result;
  std::string field_after;
  bool fetched;  // false: the number stopped the call at intake
};

const uint64_t kQuietNaN = 0x7FF8000000000000, kNegQuietNaN = 0xFFF8000000000000,
               kSignallingNaN = 0x7FF0000000000001, kSignallingNaN2 = 0xFFF4000000000000,
               kInfinity = 0x7FF0000000000000, kNegInfinity = 0xFFF0000000000000, kNegZero = 0x8000000000000000,
               kSmallestDenormal = 1, kJustBelowOne = 0x3FEFFFFFFFFFFFFF;

SimHost PieceOf(uint64_t bits) {
  SimHost host = SimHostFor("a,b,c", ",");
  host.args.push_back(SimNumberBits(bits));
  return host;
}

SimHost Piece(double n) { return SimHostFor("a,b,c", ",", n); }

SimHost CountOf(uint64_t bits) {
  SimHost host = SimHostFor("a,b,c", ",", 2);
  host.count_bits = bits;
  return host;
}

SimHost Count(double n) { return CountOf(SimNumber(n).number_bits); }

// Long enough that the SSE2 search runs its full blocks and its tail.
std::string LongText(const std::string &sep) { return std::string(100, 'x') + sep + std::string(37, 'y') + sep + "z"; }

std::vector<Case> Cases() {
  const Outcome none = std::nullopt;
  const std::string x100(100, 'x'), y37(37, 'y'), sep9 = "<-sep-9->", sep23 = "<-- separator of 23 -->";
  return {
      {"next piece of a long field at ','", SimHostFor(LongText(","), ","), x100, y37 + ",z", true},
      {"next piece of a long field at CR LF", SimHostFor(LongText("\r\n"), "\r\n"), x100, y37 + "\r\nz", true},
      {"piece 2 of a long field, 9-byte separator", SimHostFor(LongText(sep9), sep9, 2), y37, LongText(sep9), true},
      {"piece -1 of a long field, 23-byte separator", SimHostFor(LongText(sep23), sep23, -1), "z", LongText(sep23),
       true},
      {"next piece of 'a,b,c'", SimHostFor("a,b,c", ","), "a", "b,c", true},
      {"next piece of ',abc'", SimHostFor(",abc", ","), "", "abc", true},
      {"next piece of 'abc'", SimHostFor("abc", ","), "abc", "", true},
      {"next piece of 'aaa' at 'aa'", SimHostFor("aaa", "aa"), "", "a", true},
      {"piece 1", Piece(1), "a", "a,b,c", true},
      {"piece 3", Piece(3), "c", "a,b,c", true},
      {"piece 4", Piece(4), none, "a,b,c", true},
      {"piece -1", Piece(-1), "c", "a,b,c", true},
      {"piece -3", Piece(-3), "a", "a,b,c", true},
      {"piece -4", Piece(-4), none, "a,b,c", true},
      {"piece 1.9", Piece(1.9), "a", "a,b,c", true},
      {"piece 2.5", Piece(2.5), "b", "a,b,c", true},
      {"piece 2.999", Piece(2.999), "b", "a,b,c", true},
      {"piece -1.5", Piece(-1.5), "c", "a,b,c", true},
      {"piece -2.5", Piece(-2.5), "b", "a,b,c", true},
      {"piece 65537", Piece(65537), none, "a,b,c", true},
      {"piece 2^31 - 1", Piece(2147483647.0), none, "a,b,c", true},
      {"piece 2^31 - 0.5", Piece(2147483647.5), none, "a,b,c", true},
      {"piece -2^31 + 1", Piece(-2147483647.0), none, "a,b,c", true},
      {"piece -2^31 + 0.5", Piece(-2147483647.5), none, "a,b,c", true},
      {"piece 0", Piece(0), none, "a,b,c", false},
      {"piece -0", PieceOf(kNegZero), none, "a,b,c", false},
      {"piece 0.99999999999999989", PieceOf(kJustBelowOne), none, "a,b,c", false},
      {"piece -0.5", Piece(-0.5), none, "a,b,c", false},
      {"piece 5e-324", PieceOf(kSmallestDenormal), none, "a,b,c", false},
      {"piece -2^31", Piece(-2147483648.0), none, "a,b,c", false},
      {"piece -2^31 - 0.5", Piece(-2147483648.5), none, "a,b,c", false},
      {"piece -2^31 - 1", Piece(-2147483649.0), none, "a,b,c", false},
      {"piece 2^31", Piece(2147483648.0), none, "a,b,c", false},
      {"piece 1e300", Piece(1e300), none, "a,b,c", false},
      {"piece -1e300", Piece(-1e300), none, "a,b,c", false},
      {"piece +infinity", PieceOf(kInfinity), none, "a,b,c", false},
      {"piece -infinity", PieceOf(kNegInfinity), none, "a,b,c", false},
      {"piece quiet NaN", PieceOf(kQuietNaN), none, "a,b,c", false},
      {"piece negative quiet NaN", PieceOf(kNegQuietNaN), none, "a,b,c", false},
      {"piece signalling NaN", PieceOf(kSignallingNaN), none, "a,b,c", false},
      {"piece negative signalling NaN", PieceOf(kSignallingNaN2), none, "a,b,c", false},
      {"count 3", Count(3), "b", "a,b,c", true},
      {"count 2.9", Count(2.9), "a", "b,c", true},
      {"count 3.99", Count(3.99), "b", "a,b,c", true},
      {"count 65539", Count(65539), "b", "a,b,c", true},
      {"count -0", CountOf(kNegZero), none, "a,b,c", false},
      {"count 2^31", Count(2147483648.0), none, "a,b,c", false},
      {"count quiet NaN", CountOf(kQuietNaN), none, "a,b,c", false},
      {"count signalling NaN", CountOf(kSignallingNaN), none, "a,b,c", false},
      {"count +infinity", CountOf(kInfinity), none, "a,b,c", false},
  };
}

bool Fetched(const SimHost &host) {
  for (const std::string &line : host.log)
    if (line == "GetFldVal 1 Handle 0") return true;
  return false;
}

TEST(HostState, EveryCaseUnderEveryFloatingPointStateAndStack) {
  ReportFpTraps();
  guard.entry = LibraryEntry();
  const FpControl base = ReadFpControl();
  const std::vector<Case> cases = Cases();
  for (const FpState &state : kStates) {
    for (int residue : StackResiduesToTry()) {
      for (const Case &c : cases) {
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
        if (host.result == SimResult::Piece) {
          EXPECT_EQ(Outcome(host.piece), c.result);
        } else {
          EXPECT_EQ(host.result, SimResult::Empty);
          EXPECT_FALSE(c.result.has_value()) << "empty result, want piece \"" << c.result.value_or("") << "\"";
        }
        EXPECT_EQ(host.fields[0].value, c.field_after);
        EXPECT_EQ(Fetched(host), c.fetched);
      }
    }
  }
}

}  // namespace

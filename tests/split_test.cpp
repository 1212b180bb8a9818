// The two modes, argument intake and message dispatch, through the
// simulated host.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "behaviour_cases.h"
#include "harness.h"

using namespace std::string_literals;

namespace {

void CheckRow(const BehaviourCase &row, SimFetch fetch) {
  SimHost host = row.host;
  host.fetch = fetch;
  RunChecked(host);
  EXPECT_EQ(Show(OutcomeOf(host)), Show(row.result));
  EXPECT_EQ(host.fields[0].value, row.field_after);
  EXPECT_EQ(Logged(host, kFetchLine), row.fetched);
  if (SimHostMode(host) == SimMode::PieceN) {
    for (const std::string &line : host.log) EXPECT_NE(line.rfind("SetFldVal 1 ", 0), 0u) << "field written";
  }
}

// Every row of the behaviour table, with both ways of handing the field
// over; a call in piece-N mode never writes the field.
TEST(Behaviour, EveryRowWithBothFetches) {
  for (SimFetch fetch : kBothFetches) {
    for (const BehaviourCase &row : BehaviourCases()) {
      SCOPED_TRACE(FetchName(fetch) + ", " + row.what);
      CheckRow(row, fetch);
    }
  }
}

// Blocks whose handles change: a fixed block handed over, which Windows
// moves on every resize, and a memory manager that moves every block the
// library resizes (the stand-in always does). A library that kept the old
// handle after a resize would hand the host a freed block.
TEST(Behaviour, EveryRowWhenBlocksMove) {
  const struct {
    SimFetch fetch;
    bool move;
  } hosts[] = {{SimFetch::ReplaceWithFixed, false},
               {SimFetch::ResizeGiven, true},
               {SimFetch::ReplaceHandle, true},
               {SimFetch::ReplaceWithFixed, true}};
  for (const auto &h : hosts) {
    MoveLibraryResizes(h.move);
    for (const BehaviourCase &row : BehaviourCases()) {
      SCOPED_TRACE(FetchName(h.fetch) + (h.move ? ", every resize moves, " : ", ") + row.what);
      CheckRow(row, h.fetch);
    }
  }
  MoveLibraryResizes(false);
}

// The usage example at the top of simhost.h, as written there.
TEST(NextPiece, SimHostHeaderExample) {
  SimHost host;
  host.fields = {{"list", "a,b,c"}};
  host.args = {SimText("list"), SimText(",")};
  SimHostRun(host, LibraryEntry());
  EXPECT_EQ(Show(OutcomeOf(host)), Show("a"));
  EXPECT_EQ(host.fields[0].value, "b,c");
}

TEST(NextPiece, WritesTheRestBackInABlockOfItsExactSize) {
  for (SimFetch fetch : kBothFetches) {
    SCOPED_TRACE(FetchName(fetch));
    for (const char *text : {"abc,", "a,bcd", "a,b,c"}) {
      SimHost host = SimHostFor(text, ",");
      host.fetch = fetch;
      RunChecked(host);
      // As asked of the memory manager, which may report more
      // (SizeXPHandle, kXPUtil.h).
      const int32_t exact = static_cast<int32_t>(host.fields[0].value.size()) + 4;
      LibBlockCall shrink = LastLibraryBlockCall(host.field_handle);
      EXPECT_EQ(shrink.op, LibOpResize) << text << ": the block written back is not the shrunk one";
      EXPECT_EQ(shrink.size, exact) << text;
      EXPECT_GE(host.field_block, exact) << text;
      EXPECT_EQ(host.log.back(), "SetFldVal 1 Handle");
    }
  }
}

TEST(NextPiece, RepeatedCallsConsumeTheField) {
  SimHost host = SimHostFor("a,b,c", ",");
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    RunChecked(host);
    seen.push_back(Show(OutcomeOf(host)) + " / \"" + host.fields[0].value + "\"");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"piece \"a\" / \"b,c\"", "piece \"b\" / \"c\"", "piece \"c\" / \"\"",
                                            "empty result / \"\""}));
}

// A 16-bit counter would hand out piece 1 for 65537 and piece 32768 for 40000.
TEST(PieceN, NumbersAreTakenWhole) {
  std::string text;
  for (int i = 1; i <= 70000; ++i) text += std::to_string(i) + ",";
  for (double n : {65537.0, 40000.0, 32768.0, 70000.0}) {
    SimHost host = SimHostFor(text, ",", n);
    RunChecked(host);
    EXPECT_EQ(Show(OutcomeOf(host)), Show(std::to_string(static_cast<int>(n))));
  }
  SimHost host = SimHostFor(text, ",", -70001.0);
  RunChecked(host);
  EXPECT_EQ(Show(OutcomeOf(host)), Show("1"));
}

// The length the host reports is only tested against 0: the fetched text
// is what counts, so a negative or wrong length goes on to the fetch.
TEST(Split, OnlyAReportedLengthOf0StopsTheCall) {
  for (int32_t reported : {-1, -5, INT32_MIN, 1, 2, 1000, INT32_MAX}) {
    for (double n : {0.0, 2.0, -1.0}) {  // 0: next-piece mode
      SCOPED_TRACE("reported length " + std::to_string(reported) + ", piece " + std::to_string(n));
      SimHost host = n == 0 ? SimHostFor("a,b", ",") : SimHostFor("a,b", ",", n);
      host.fields[0].reported_len = reported;
      RunChecked(host);
      EXPECT_TRUE(Logged(host, kFetchLine));
      EXPECT_EQ(Show(OutcomeOf(host)), Show(n == 0 ? "a" : "b"));
      EXPECT_EQ(host.fields[0].value, n == 0 ? "b" : "a,b");
    }
  }
}

// A text of length 0 after a length that was not 0 is a failed fetch, in
// both modes: the empty result, and the field is not written. It once gave
// a piece of length 0 and emptied the field in next-piece mode.
TEST(Split, FieldReportedNonEmptyButFetchedEmpty) {
  struct Fetched {
    std::string what;
    SimField field;
  };
  const Fetched cases[] = {
      {"an empty field whose length is reported as 5", {"f", "", 5}},
      {"'a,b,c' handed over as a text of length 0", {"f", "a,b,c", std::nullopt, 0}},
      {"'a,b,c' handed over as a text of length 0 in a 4-byte block", {"f", "a,b,c", std::nullopt, 0, 4}},
  };
  for (SimFetch fetch : kBothFetches) {
    for (const Fetched &c : cases) {
      for (double n : {0.0, 1.0, 2.0, -1.0}) {  // 0: next-piece mode
        SCOPED_TRACE(FetchName(fetch) + ", " + c.what + ", piece " + std::to_string(n));
        SimHost host = n == 0 ? SimHostFor("", ",") : SimHostFor("", ",", n);
        host.fields[0] = c.field;
        host.fetch = fetch;
        RunChecked(host);
        EXPECT_TRUE(Logged(host, kFetchLine));
        EXPECT_EQ(Show(OutcomeOf(host)), Show(kEmptyResult));
        EXPECT_EQ(host.fields[0].value, c.field.value);
        EXPECT_FALSE(Logged(host, "SetFldVal 1 Handle") || Logged(host, "SetFldVal 1 CString")) << "field written";
        EXPECT_EQ(host.log.back(), "SetFldVal 202 CString");
      }
    }
  }
}

// A length word that is negative or runs past its block, or a block too
// small for one, would otherwise have us read, copy and move bytes that are
// not the field's, inside the host's process.
TEST(Split, LengthWordOutsideItsBlockGivesTheEmptyResult) {
  const std::string text = "a,b,c";
  const int32_t exact = static_cast<int32_t>(text.size()) + 4;
  struct Bad {
    std::string what;
    int32_t block;
    std::optional<int32_t> len_word;
  };
  std::vector<Bad> cases;
  for (int32_t slack : {0, 7}) {
    int32_t block = exact + slack;
    std::string in = slack == 0 ? ", no slack" : ", slack";
    for (int32_t word : {-1, -5, INT32_MIN}) cases.push_back({"length word " + std::to_string(word) + in, block, word});
    // Found under Wine: 64 bytes past the block crashed the host in the
    // search; 1 byte past wrote a byte from outside into the field.
    for (int32_t past : {1, 16, 64, 4096})
      cases.push_back({std::to_string(past) + " bytes past the block" + in, block, block - 4 + past});
    cases.push_back({"length word INT32_MAX" + in, block, INT32_MAX});
  }
  for (int32_t block : {0, 2, 3}) cases.push_back({"a block of " + std::to_string(block) + " bytes", block, {}});
  for (SimFetch fetch : kBothFetches) {
    for (const Bad &c : cases) {
      for (double n : {0.0, 1.0, 2.0, -1.0}) {  // 0: next-piece mode
        SCOPED_TRACE(FetchName(fetch) + ", " + c.what + ", piece " + std::to_string(n));
        SimHost host = n == 0 ? SimHostFor(text, ",") : SimHostFor(text, ",", n);
        host.fields[0].block_size = c.block;
        host.fields[0].len_word = c.len_word;
        host.fetch = fetch;
        RunChecked(host);
        // The block is as large as the memory manager says, which may be
        // more than the host asked for (SizeXPHandle, kXPUtil.h): the host
        // then filled it, and the text is valid.
        const int32_t size = host.fetch_block, word = c.len_word.value_or(static_cast<int32_t>(text.size()));
        if (size >= 4 && word >= 0 && word <= size - 4) {
          const std::string held = (text + std::string(static_cast<size_t>(size), ',')).substr(0, static_cast<size_t>(word));
          SimHost plain = n == 0 ? SimHostFor(held, ",") : SimHostFor(held, ",", n);
          RunChecked(plain);
          EXPECT_EQ(Show(OutcomeOf(host)), Show(OutcomeOf(plain))) << "in a block of " << size << " bytes";
          if (n == 0) {
            EXPECT_EQ(host.fields[0].value, plain.fields[0].value);
          }
          continue;
        }
        EXPECT_EQ(Show(OutcomeOf(host)), Show(kEmptyResult));
        EXPECT_EQ(host.fields[0].value, text);
        EXPECT_EQ(host.log.back(), "SetFldVal 202 CString");
      }
    }
  }
}

// A block may be larger than its text. The slack holds separators here, so
// reading any of it would change the outcome.
TEST(Split, SlackAfterTheTextIsNeverRead) {
  struct SlackCase {
    std::string what, value;
    int32_t block;
    std::optional<int32_t> len_word;
    double n;  // 0: next-piece mode
    Outcome result;
    std::string field_after;  // next-piece mode only
  };
  const SlackCase cases[] = {
      {"no separator in the text", "a;b", 64, {}, 0, "a;b", ""},
      {"no separator in the text", "a;b", 64, {}, 1, "a;b", ""},
      {"no separator in the text", "a;b", 64, {}, 2, kEmptyResult, ""},
      {"no separator in the text", "a;b", 64, {}, -1, "a;b", ""},
      {"separator in the text", "a,b", 20000, {}, 0, "a", "b"},
      {"separator in the text", "a,b", 20000, {}, 2, "b", ""},
      {"separator in the text", "a,b", 20000, {}, -1, "b", ""},
      {"a length word short of the value", "a;b,c", 16, 3, 0, "a;b", ""},
      {"a length word short of the value", "a;b,c", 16, 3, -1, "a;b", ""},
      {"a length word that fills the block", "a;b", 9, 5, 0, "a;b", ","},
      {"a length word that fills the block", "a;b", 9, 5, 2, "", ""},
  };
  for (SimFetch fetch : kBothFetches) {
    for (const SlackCase &c : cases) {
      SCOPED_TRACE(FetchName(fetch) + ", " + c.what + ", piece " + std::to_string(c.n));
      SimHost host = c.n == 0 ? SimHostFor(c.value, ",") : SimHostFor(c.value, ",", c.n);
      host.fields[0].block_size = c.block;
      host.fields[0].len_word = c.len_word;
      host.fetch = fetch;
      RunChecked(host);
      EXPECT_EQ(Show(OutcomeOf(host)), Show(c.result));
      EXPECT_EQ(host.fields[0].value, c.n == 0 ? c.field_after : c.value);
    }
  }
}

TEST(Split, UsesOnlyTheLow16BitsOfAFieldReference) {
  SimHost host = SimHostFor("a,b", ",");
  host.ref_high_bits = 0x70000;
  RunChecked(host);
  EXPECT_EQ(Show(OutcomeOf(host)), Show("a"));
  EXPECT_EQ(host.fields[0].value, "b");

  host = SimHostFor("a,b", ",");
  host.ref_high_bits = 0xFFFF;  // reference 0x10000: no field
  RunChecked(host);
  EXPECT_EQ(Show(OutcomeOf(host)), Show(kEmptyResult));
  EXPECT_EQ(host.fields[0].value, "a,b");
}

TEST(Split, TakesTheArgumentCountAs16Bits) {
  SimHost host = SimHostFor("a,b", ",");
  host.args.resize(65538, SimText("ignored"));  // 65538 reads as 2
  RunChecked(host);
  EXPECT_EQ(Show(OutcomeOf(host)), Show("a"));
}

// Host-call log lines.
const std::string kCount = "GetFuncParm 210 Number 8", kPiece = "GetFuncParm 213 Number 8",
                  kName = "GetFuncParm 211 CString " + std::to_string(FieldNameMax), kRef = "GetFldRef 'f'",
                  kSep = "GetFuncParm 212 CString " + std::to_string(SepMax), kLen = "GetFldVal 1 Length 4",
                  kEmpty = "SetFldVal 202 CString", kPieceSet = "SetFldVal 202 Handle";

struct IntakeCase {
  const char *what;
  SimHost host;
  std::vector<std::string> log;
};

SimHost WithArgs(std::vector<SimArg> args) {
  SimHost host = SimHostFor("a,b", ",");
  host.args = std::move(args);
  return host;
}

TEST(Intake, EachStopEndsTheCallWithNoLaterHostCall) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SimHost empty_field = SimHostFor("", ",");
  IntakeCase cases[] = {
      {"no arguments", WithArgs({}), {kCount, kEmpty}},
      {"one argument", WithArgs({SimText("f")}), {kCount, kEmpty}},
      {"four arguments", WithArgs({SimText("f"), SimText(","), SimNumber(1), SimNumber(1)}), {kCount, kEmpty}},
      {"piece 0", SimHostFor("a,b", ",", 0), {kCount, kPiece, kEmpty}},
      {"piece -0.5", SimHostFor("a,b", ",", -0.5), {kCount, kPiece, kEmpty}},
      {"piece NaN", SimHostFor("a,b", ",", nan), {kCount, kPiece, kEmpty}},
      {"piece 3e9", SimHostFor("a,b", ",", 3e9), {kCount, kPiece, kEmpty}},
      {"piece -3e9", SimHostFor("a,b", ",", -3e9), {kCount, kPiece, kEmpty}},
      {"piece -2^31", SimHostFor("a,b", ",", -2147483648.0), {kCount, kPiece, kEmpty}},
      {"empty name", WithArgs({SimText(""), SimText(",")}), {kCount, kName, kEmpty}},
      {"unknown name", WithArgs({SimText("g"), SimText(",")}), {kCount, kName, "GetFldRef 'g'", kEmpty}},
      {"empty separator", WithArgs({SimText("f"), SimText("")}), {kCount, kName, kRef, kSep, kEmpty}},
      {"empty field", empty_field, {kCount, kName, kRef, kSep, kLen, kEmpty}},
      {"next piece", SimHostFor("a,b", ","), {kCount, kName, kRef, kSep, kLen, kFetchLine, kPieceSet, "SetFldVal 1 Handle"}},
      {"next piece, no separator", SimHostFor("ab", ","),
       {kCount, kName, kRef, kSep, kLen, kFetchLine, kPieceSet, "SetFldVal 1 CString"}},
      {"piece 2", SimHostFor("a,b", ",", 2), {kCount, kPiece, kName, kRef, kSep, kLen, kFetchLine, kPieceSet}},
      {"piece 3 of 2", SimHostFor("a,b", ",", 3), {kCount, kPiece, kName, kRef, kSep, kLen, kFetchLine, kEmpty}},
  };
  for (IntakeCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string before = c.host.fields[0].value;
    RunChecked(c.host);
    EXPECT_EQ(c.host.log, c.log);
    if (c.log.back() == kEmpty) {
      EXPECT_EQ(c.host.fields[0].value, before);
    }
  }
}

// The simulated host's word on a call's mode is the library's: piece-N
// mode fetches the third argument, next-piece mode goes on without it, and
// no mode ends the call at the count.
TEST(Intake, TheHostsModeIsTheLibrarys) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double count;
    SimMode mode;
  } cases[] = {{2, SimMode::NextPiece}, {3, SimMode::PieceN},    {2.9, SimMode::NextPiece}, {65538, SimMode::NextPiece},
               {65539, SimMode::PieceN}, {-65534, SimMode::NextPiece}, {0, SimMode::None},  {1, SimMode::None},
               {4, SimMode::None},       {-2, SimMode::None},     {nan, SimMode::None},      {3e9, SimMode::None}};
  for (const auto &c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    SimHost host = SimHostFor("a,b", ",", 2);
    host.count_bits = SimNumber(c.count).number_bits;
    EXPECT_EQ(SimHostMode(host), c.mode);
    RunChecked(host);
    const bool ended = host.log == std::vector<std::string>{kCount, kEmpty};
    EXPECT_EQ(ended, c.mode == SimMode::None);
    EXPECT_EQ(Logged(host, kPiece), c.mode == SimMode::PieceN);
  }
}

TEST(Intake, LongNamesArriveCut) {
  // The longest name is looked up whole; the host cuts a longer one.
  std::string name(FieldNameMax + 73, 'n');
  SimHost host = SimHostFor("a,b", ",");
  host.fields[0].name = name.substr(0, FieldNameMax);
  host.args[0] = SimText(name);
  RunChecked(host);
  EXPECT_EQ(Show(OutcomeOf(host)), Show("a"));
}

TEST(Messages, OnlyMessage1Evaluates) {
  const struct {
    HostSlot msg;
    bool evaluates;
  } cases[] = {{0, false}, {2, false}, {7, false}, {-1, false}, {0x10000, false}, {1, true}, {0x10001, true},
               {0x7FFF0001, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE("message " + std::to_string(c.msg));
    SimHost host = SimHostFor("a,b", ",");
    RunChecked(host, c.msg);
    EXPECT_EQ(host.result, c.evaluates ? SimResult::Piece : SimResult::None);
    EXPECT_EQ(host.fields[0].value, c.evaluates ? "b" : "a,b");
  }
}

}  // namespace

// Every allocation, resize and lock the library makes, made to fail: on
// the stand-in natively, on the real memory manager under Wine.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "libtest.h"

namespace {

// One failure to provoke, the k-th library call of kind op, and the state the host must be left
// in.
struct FaultCase {
  const char *what;
  std::optional<double> piece;  // nullopt: next-piece mode
  LibMemOp op;
  int k;
  std::optional<std::string> result;  // nullopt: the empty result
  std::string field_after;
  int32_t field_block;  // 0: the fetched block is written into the field; -1: no block is
};

SimHost HostFor(const std::string &text, std::optional<double> piece) {
  return piece ? SimHostFor(text, ",", *piece) : SimHostFor(text, ",");
}

class Faults : public ::testing::Test {
 protected:
  // An armed fault outlives the test's host, so it is cleared here before another test can run
  // into it.
  void TearDown() override { ResetLibraryFaults(); }
};

TEST_F(Faults, EachFailureEndsAsDocumented) {
  const std::string text = "ab,cd,ef";
  // k counts calls of one kind from 1: the first allocation makes the field's handle, the second
  // the result's. Only the failed shrink still gives a piece: "ab" is returned and "cd,ef" stays
  // in the field.
  const FaultCase cases[] = {
      {"field handle allocation", std::nullopt, LibOpNew, 1, std::nullopt, text, -1},
      {"field handle lock", std::nullopt, LibOpLock, 1, std::nullopt, text, -1},
      {"result handle allocation", std::nullopt, LibOpNew, 2, std::nullopt, text, -1},
      {"result handle lock", std::nullopt, LibOpLock, 2, std::nullopt, text, -1},
      // The rest goes back in the unshrunk block, the one the host handed over.
      {"shrink", std::nullopt, LibOpResize, 1, "ab", "cd,ef", 0},
      {"piece 2: field handle allocation", 2.0, LibOpNew, 1, std::nullopt, text, -1},
      {"piece 2: field handle lock", 2.0, LibOpLock, 1, std::nullopt, text, -1},
      {"piece 2: result handle allocation", 2.0, LibOpNew, 2, std::nullopt, text, -1},
      {"piece 2: result handle lock", 2.0, LibOpLock, 2, std::nullopt, text, -1},
      {"last piece: result handle allocation", 3.0, LibOpNew, 2, std::nullopt, text, -1},
      {"last piece: result handle lock", 3.0, LibOpLock, 2, std::nullopt, text, -1},
      {"piece -1: result handle allocation", -1.0, LibOpNew, 2, std::nullopt, text, -1},
  };
  for (SimFetch fetch : kBothFetches) {
    for (const FaultCase &c : cases) {
      SCOPED_TRACE(FetchName(fetch) + ", " + c.what);
      SimHost host = HostFor(text, c.piece);
      host.fetch = fetch;
      // Reset comes before arming, so that the count starts afresh and the new fault is not wiped
      // out.
      ResetLibraryFaults();
      FailLibraryCall(c.op, c.k);
      RunChecked(host);
      // Equality shows two things: the k-th call was reached, and the library made no further call
      // of that kind after the failure.
      EXPECT_EQ(LibraryCalls(c.op), c.k) << "the fault was not reached";
      EXPECT_EQ(host.result, c.result ? SimResult::Piece : SimResult::Empty);
      EXPECT_EQ(host.piece, c.result.value_or(""));
      EXPECT_EQ(host.fields[0].value, c.field_after);
      if (c.field_block < 0) {
        EXPECT_EQ(host.field_handle, nullptr);
      } else {
        EXPECT_EQ(host.field_handle, host.fetched_handle);
        EXPECT_NE(LastLibraryBlockCall(host.field_handle).op, LibOpResize);
      }
    }
  }
}

// Whatever fails, nothing leaks and the field is either untouched or
// correctly consumed.
TEST_F(Faults, NoFailurePointLeaksOrCorrupts) {
  struct Scenario {
    std::string text;
    std::optional<double> piece;
  } scenarios[] = {{"ab,cd", std::nullopt}, {"abcd", std::nullopt}, {"ab,", std::nullopt},
                   {std::string(9000, 'x') + "," + std::string(9000, 'y'), std::nullopt},
                   {"ab,cd", 1.0}, {"ab,cd", 2.0}, {"ab,cd", -1.0}, {"ab,cd", 3.0}};
  for (SimFetch fetch : kBothFetches) {
    for (const Scenario &s : scenarios) {
      // A run without faults gives both the number of calls to fail and the outcome to compare
      // with.
      SimHost clean = HostFor(s.text, s.piece);
      clean.fetch = fetch;
      ResetLibraryFaults();
      RunChecked(clean);
      int calls[LibOpCount];
      // Copied out now, because the resets in the loops below start the counts again.
      for (int op = 0; op < LibOpCount; ++op) calls[op] = LibraryCalls(static_cast<LibMemOp>(op));

      for (int op = 0; op < LibOpCount; ++op) {
        // Each call the clean run made is failed in turn, one per run. A kind it never called
        // gives no runs.
        for (int k = 1; k <= calls[op]; ++k) {
          SCOPED_TRACE(FetchName(fetch) + ", \"" + s.text.substr(0, 10) + "\", op " + std::to_string(op) + " call " +
                       std::to_string(k));
          SimHost host = HostFor(s.text, s.piece);
          host.fetch = fetch;
          ResetLibraryFaults();
          FailLibraryCall(static_cast<LibMemOp>(op), k);
          RunChecked(host);
          const std::string &after = host.fields[0].value;
          // On failure the field may hold its old text or what the clean run left, nothing in
          // between.
          EXPECT_TRUE(after == s.text || after == clean.fields[0].value) << SimEscape(after.substr(0, 20));
          // An empty result may go with either field value, but a piece may not. For "ab,cd" in
          // next-piece mode, giving "ab" while the field still holds "ab,cd" would hand out the
          // same piece again on the next call.
          if (host.result == SimResult::Piece) {
            EXPECT_EQ(host.piece, clean.piece);
            EXPECT_EQ(after, clean.fields[0].value) << "a piece handed out must leave the field";
          }
        }
      }
    }
  }
}

}  // namespace

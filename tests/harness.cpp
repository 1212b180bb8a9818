#include "harness.h"

#include <functional>

#include <gtest/gtest.h>

#include "libtest.h"

void RunChecked(SimHost &host, HostSlot msg) { RunCheckedThrough(LibraryEntry(), host, msg); }

void RunCheckedThrough(BrantlecoveEntry entry, SimHost &host, HostSlot msg) {
  LibraryEntry();  // loading a DLL takes heap blocks of its own
  long live_before = LiveBlocks();
  ClearLibraryBlockCalls();
  // The library's call that made the result's block, looked up as the
  // result is set: a handle freed later may come back from another call.
  LibBlockCall result_made{LibOpCount, nullptr, -1};
  bool looked = false;
  const std::function<void(HostSlot)> outer = host.on_leave;
  host.on_leave = [&](HostSlot op) {
    if (outer) outer(op);
    if (op == OpSetFldVal && host.result_handle != nullptr && !looked) {
      result_made = LastLibraryBlockCall(host.result_handle);
      looked = true;
    }
  };
  SimHostRun(host, entry, msg);
  host.on_leave = outer;
  for (const std::string &fault : host.faults) ADD_FAILURE() << "host saw: " << fault;
  EXPECT_EQ(LiveBlocks(), live_before) << "blocks left alive";
  if (static_cast<int16_t>(msg) != MsgEvaluate) {
    EXPECT_TRUE(host.log.empty()) << "message " << msg << " called the host";
    return;
  }
  EXPECT_EQ(host.result_sets, 1);
  // Sizes as the library asked for them: the memory manager may report more.
  if (host.given_handle != nullptr) {
    LibBlockCall first = LibraryBlockCallCount() > 0 ? LibraryBlockCallAt(0) : LibBlockCall{LibOpCount, nullptr, -1};
    EXPECT_TRUE(first.op == LibOpNew && first.handle == host.given_handle && first.size == XPTextHeader)
        << "the handle to fill was not the library's first block, asked for as 4 bytes (asked for " << first.size
        << ")";
  }
  // A piece comes in a block asked for as its length + 4, or in the host's
  // own block, returned whole.
  if (host.result == SimResult::Piece && host.result_handle != host.fetched_handle) {
    EXPECT_TRUE(result_made.op == LibOpNew &&
                result_made.size == static_cast<int32_t>(host.piece.size()) + XPTextHeader)
        << "result block asked for as " << result_made.size << " bytes for " << host.piece.size() << " bytes of text";
  }
}

std::string FetchName(SimFetch fetch) {
  switch (fetch) {
    case SimFetch::ResizeGiven: return "host resizes our handle";
    case SimFetch::ReplaceHandle: return "host replaces our handle";
    case SimFetch::ReplaceWithFixed: return "host replaces our handle with a fixed block";
  }
  return "?";
}

Outcome OutcomeOf(const SimHost &host) {
  if (host.result == SimResult::Piece) return host.piece;
  EXPECT_EQ(host.result, SimResult::Empty);
  return kEmptyResult;
}

std::string Show(const Outcome &outcome) {
  return outcome ? SimOutcomeOf(SimResult::Piece, *outcome) : SimOutcomeOf(SimResult::Empty, "");
}

bool Logged(const SimHost &host, const std::string &line) {
  for (const std::string &logged : host.log)
    if (logged == line) return true;
  return false;
}

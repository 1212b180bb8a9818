#include "harness.h"

#include <gtest/gtest.h>

#include "libtest.h"

void RunChecked(SimHost &host, HostSlot msg) { RunCheckedThrough(LibraryEntry(), host, msg); }

void RunCheckedThrough(BrantlecoveEntry entry, SimHost &host, HostSlot msg) {
  LibraryEntry();  // loading a DLL takes heap blocks of its own
  long live_before = LiveBlocks();
  SimHostRun(host, entry, msg);
  for (const std::string &fault : host.faults) ADD_FAILURE() << "host saw: " << fault;
  EXPECT_EQ(LiveBlocks(), live_before) << "blocks left alive";
  if (static_cast<int16_t>(msg) != MsgEvaluate) {
    EXPECT_TRUE(host.log.empty()) << "message " << msg << " called the host";
    return;
  }
  EXPECT_EQ(host.result_sets, 1);
  if (host.result == SimResult::Piece) {
    // Only the host's own block, returned whole, may carry its slack.
    int32_t exact = static_cast<int32_t>(host.piece.size()) + 4;
    EXPECT_TRUE(host.result_block == exact || host.result_block == exact + host.fetch_slack)
        << "result block of " << host.result_block << " bytes for " << host.piece.size() << " bytes of text";
  }
}

std::string FetchName(SimFetch fetch) {
  return fetch == SimFetch::ResizeGiven ? "host resizes our handle" : "host replaces our handle";
}

Outcome OutcomeOf(const SimHost &host) {
  if (host.result == SimResult::Piece) return host.piece;
  EXPECT_EQ(host.result, SimResult::Empty);
  return kEmptyResult;
}

std::string Show(const Outcome &outcome) {
  return outcome ? "piece \"" + SimEscape(*outcome) + "\"" : "empty result";
}

bool Logged(const SimHost &host, const std::string &line) {
  for (const std::string &logged : host.log)
    if (logged == line) return true;
  return false;
}

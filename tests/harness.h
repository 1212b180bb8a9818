// Shared by the test files: the entry under test and a checked call.
#ifndef BRANTLECOVE_TESTS_HARNESS_H
#define BRANTLECOVE_TESTS_HARNESS_H

#include <optional>
#include <string>

#include "libtest.h"
#include "simhost.h"

// Runs one call and checks what must hold after every call: the host saw
// no breach, no block was left alive, a message-1 call set its return value
// exactly once, the handle to fill was asked for as 4 bytes, and a piece
// result came in a block asked for as exactly length + 4 (or in the host's
// own block, slack and all).
void RunChecked(SimHost &host, HostSlot msg = MsgEvaluate);
// The same through an entry that wraps LibraryEntry().
void RunCheckedThrough(BrantlecoveEntry entry, SimHost &host, HostSlot msg = MsgEvaluate);

const SimFetch kBothFetches[] = {SimFetch::ResizeGiven, SimFetch::ReplaceHandle};

// What a call gave: nullopt for the empty result, a string for a piece.
typedef std::optional<std::string> Outcome;
inline const Outcome kEmptyResult = std::nullopt;
// The outcome of the last run; a run that set no result fails the test.
Outcome OutcomeOf(const SimHost &host);
// Printable, for comparisons whose failures show the bytes.
std::string Show(const Outcome &outcome);

// Whether the host's call log holds the line; kFetchLine is the fetch of
// the field's value.
bool Logged(const SimHost &host, const std::string &line);
inline const char kFetchLine[] = "GetFldVal 1 Handle 0";

std::string FetchName(SimFetch fetch);

#endif

// The function's behaviour, case by case, in one table: each row is one
// call on a simulated host with one field, what it must give and leave,
// and the rule of the README it shows. The behaviour test runs every row
// with both ways the host hands a field over; the host-state test runs
// every row under every floating-point state and stack alignment.
#ifndef BRANTLECOVE_TESTS_BEHAVIOUR_CASES_H
#define BRANTLECOVE_TESTS_BEHAVIOUR_CASES_H

#include <string>
#include <vector>

#include "harness.h"

struct BehaviourCase {
  std::string what;
  SimHost host;
  Outcome result;           // kEmptyResult or a piece
  std::string field_after;  // piece-N calls leave the field as it was
  bool fetched;             // false: the call stopped at intake, before fetching the field
  const char *rule;         // the README rule the row shows, as the README words it
};

const std::vector<BehaviourCase> &BehaviourCases();

// The rules, as the README's behaviour table and its list of the library's
// own choices word them.
extern const char kWorkedExample[], kSearch[], kWholeNumbers[], kFromTheEnd[], kNoFpu[], kSixteenBits[];

#endif

// A reference model of one call, written from the documented behaviour in
// plain string terms, for the fuzzer to hold the library to.
#ifndef BRANTLECOVE_FUZZ_MODEL_H
#define BRANTLECOVE_FUZZ_MODEL_H

#include <string>
#include <vector>

#include "simhost.h"

struct Scenario {
  HostSlot msg = 1;
  std::vector<SimArg> args;
  SimField field{"f", ""};  // the host's one field
  HostSlot ref_high_bits = 0;
  SimFetch fetch = SimFetch::ResizeGiven;
  int fault_op = -1;  // a LibMemOp, or -1 for none
  int fault_k = 0;    // which call of that op fails
};

struct Expected {
  SimResult result;
  std::string piece;
  std::string field_after;
};

Expected Model(const Scenario &s);

#endif

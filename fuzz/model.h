// A reference model of one call, written from the documented behaviour in
// plain string terms, for the fuzzer to hold the library to.
#ifndef BRANTLECOVE_FUZZ_MODEL_H
#define BRANTLECOVE_FUZZ_MODEL_H

#include <string>

#include "simhost.h"

// A call: the host as it is before the call, with one field, the message
// it sends, and the library's memory call that fails.
struct Scenario {
  SimHost host;
  HostSlot msg = 1;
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

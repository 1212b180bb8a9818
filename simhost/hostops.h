// The callback operations the simulated host serves, one row each: the
// code, how many argument slots follow it, and the handler, defined in
// simhost.cpp. A row whose handler is missing does not link.
#ifndef BRANTLECOVE_HOSTOPS_H
#define BRANTLECOVE_HOSTOPS_H

#include "CALLBACK.h"

struct HostOpRow {
  HostOp code;
  int slots;
  HostSlot (*serve)(const HostSlot *slot);
};

HostSlot SimServeGetFldRef(const HostSlot *slot);
HostSlot SimServeSetFldVal(const HostSlot *slot);
HostSlot SimServeGetFldVal(const HostSlot *slot);
HostSlot SimServeGetFuncParm(const HostSlot *slot);

inline constexpr HostOpRow kHostOps[] = {
    {OpGetFldRef, 1, SimServeGetFldRef},
    {OpSetFldVal, 3, SimServeSetFldVal},
    {OpGetFldVal, 4, SimServeGetFldVal},
    {OpGetFuncParm, 4, SimServeGetFuncParm},
};

// The most argument slots any operation takes.
inline constexpr int kMaxHostOpSlots = [] {
  int most = 0;
  for (const HostOpRow &op : kHostOps) most = op.slots > most ? op.slots : most;
  return most;
}();

// Null for a code the host does not know.
inline const HostOpRow *FindHostOp(HostSlot code) {
  for (const HostOpRow &op : kHostOps)
    if (op.code == code) return &op;
  return nullptr;
}

#endif

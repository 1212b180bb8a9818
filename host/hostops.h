// The callback operations the host serves, from the one list in
// CALLBACK.h: code, name without its "Op", and how many argument slots
// follow the code.
#ifndef BRANTLECOVE_HOSTOPS_H
#define BRANTLECOVE_HOSTOPS_H

#include "CALLBACK.h"

struct HostOpInfo {
  HostSlot code;
  const char *name;
  int slots;
};

#define BRANTLECOVE_HOST_OP_INFO(name, code, slots) {name, &#name[2], slots},
inline constexpr HostOpInfo kHostOps[] = {BRANTLECOVE_HOST_OPS(BRANTLECOVE_HOST_OP_INFO)};
#undef BRANTLECOVE_HOST_OP_INFO

// The most argument slots any operation takes.
inline constexpr int kMaxHostOpSlots = [] {
  int most = 0;
  for (const HostOpInfo &op : kHostOps) most = op.slots > most ? op.slots : most;
  return most;
}();

// Null for a code the host does not know.
inline const HostOpInfo *FindHostOp(HostSlot code) {
  for (const HostOpInfo &op : kHostOps)
    if (op.code == code) return &op;
  return nullptr;
}

#endif

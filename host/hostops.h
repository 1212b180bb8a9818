// The callback operations the host serves: code, name, and how many
// argument slots follow the code.
#ifndef BRANTLECOVE_HOSTOPS_H
#define BRANTLECOVE_HOSTOPS_H

#include "CALLBACK.h"

struct HostOpInfo {
  HostSlot code;
  const char *name;
  int slots;
};

inline constexpr HostOpInfo kHostOps[] = {
    {OpGetFldRef, "GetFldRef", 1},
    {OpSetFldVal, "SetFldVal", 3},
    {OpGetFldVal, "GetFldVal", 4},
    {OpGetFuncParm, "GetFuncParm", 4},
};

// Null for a code the host does not know.
inline const HostOpInfo *FindHostOp(HostSlot code) {
  for (const HostOpInfo &op : kHostOps)
    if (op.code == code) return &op;
  return nullptr;
}

#endif

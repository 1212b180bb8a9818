// The simulated host's callback and bookkeeping.
#include "simhost.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "hostmem.h"
#include "hostops.h"

namespace {

// The callback has no context argument; each thread runs its own host.
thread_local SimHost *active;

const char *TypeName(HostSlot type) {
  switch (type) {
    case TypeNumber: return "Number";
    case TypeCString: return "CString";
    case TypeLength: return "Length";
    case TypeHandle: return "Handle";
    default: return "?";
  }
}

// Faults are collected and the call goes on, so one run can report several. Needs an active host,
// as Log does.
void Fault(const std::string &what) { active->faults.push_back(what); }

void Log(const std::string &line) { active->log.push_back(line); }

// A 16-bit quantity from its slot, which must hold it sign-extended.
int16_t Int16FromSlot(HostSlot slot, const char *what) {
  // A slot of 65535 narrows to -1 and is a fault, while a slot of -1 passes. The narrowed value is
  // used either way.
  if (slot != static_cast<int16_t>(slot)) Fault(std::string(what) + " not sign-extended");
  return static_cast<int16_t>(slot);
}

SimField *FieldOf(int16_t ref) {
  // References start at 1: with two fields, 1 and 2 are valid and 0 and 3 are faults.
  if (ref < 1 || ref > static_cast<int>(active->fields.size())) {
    Fault("unknown field reference " + std::to_string(ref));
    return nullptr;
  }
  return &active->fields[static_cast<size_t>(ref - 1)];
}

// What the real host checks of a handle the library hands over. Returns the
// text's length, or -1 when the handle is unusable.
int32_t CheckHandleText(XPHandle handle, const char *what) {
  // The order matters: size and locks are asked only of a real block, and the length word is read
  // only once the block is known to hold one.
  if (!HostIsBlock(handle)) {
    Fault(std::string(what) + ": not a block");
    return -1;
  }
  // A fault, but the text can still be read, so the check goes on.
  if (HostBlockLocks(handle) != 0) Fault(std::string(what) + ": handed over locked");
  int32_t size = HostBlockSize(handle);
  if (size < XPTextHeader) {
    Fault(std::string(what) + ": block smaller than a length word");
    return -1;
  }
  int32_t len = GetXPTextLen(HostLockBlock(handle));
  HostUnlockBlock(handle);
  // A block of XPTextHeader + 3 bytes may hold lengths 0 to 3; 4 is a fault.
  if (len < 0 || len > size - XPTextHeader) {
    Fault(std::string(what) + ": length word " + std::to_string(len) + " outside its block");
    return -1;
  }
  return len;
}

// len must come from CheckHandleText, which has bounded it by the block. Copying by length keeps
// NUL bytes in the text.
std::string ReadHandleText(XPHandle handle, int32_t len) {
  const unsigned char *block = static_cast<const unsigned char *>(HostLockBlock(handle));
  std::string bytes(reinterpret_cast<const char *>(block + XPTextHeader), static_cast<size_t>(len));
  HostUnlockBlock(handle);
  return bytes;
}

// The field's value as the fetch hands it over, in a block of size bytes
// under the length word len_word.
void WriteFetchedText(XPHandle handle, const SimField &field, int32_t size, int32_t len_word) {
  unsigned char *block = static_cast<unsigned char *>(HostLockBlock(handle));
  if (block == nullptr) return;  // Windows discards a block resized to 0
  if (size >= XPTextHeader) {
    // With 5 bytes of value and room for 8, 5 are copied and 3 filled with slack_fill. With room
    // for 3, only 3 are copied, while the length word is still written as given.
    size_t room = static_cast<size_t>(size - XPTextHeader);
    size_t kept = field.value.size() < room ? field.value.size() : room;
    SetXPTextLen(block, len_word);
    std::memcpy(block + XPTextHeader, field.value.data(), kept);
    std::memset(block + XPTextHeader + kept, field.slack_fill, room - kept);
  }
  HostUnlockBlock(handle);
}

std::string NumberText(double number) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", number);
  return text;
}

SimArg CountArg(const SimHost &host) {
  // count_bits, when set, overrides the true number of arguments, so the two can disagree.
  return host.count_bits ? SimNumberBits(*host.count_bits) : SimNumber(static_cast<double>(host.args.size()));
}

HostSlot GetFuncParm(HostSlot id_slot, HostSlot type_slot, HostSlot max_len, HostSlot dst_slot) {
  int16_t id = Int16FromSlot(id_slot, "argument identifier");
  int16_t type = Int16FromSlot(type_slot, "value type");
  Log("GetFuncParm " + std::to_string(id) + " " + TypeName(type) + " " + std::to_string(max_len));
  void *dst = reinterpret_cast<void *>(dst_slot);
  const SimArg *arg = nullptr;
  // Kept in a local because arg may point at it until the end of the function.
  SimArg count = CountArg(*active);
  if (id == ParmCount) {
    arg = &count;
  } else if (id >= Parm1 && static_cast<size_t>(id - Parm1) < active->args.size()) {
    arg = &active->args[static_cast<size_t>(id - Parm1)];
  } else if (id < Parm1) {
    Fault("unknown argument identifier " + std::to_string(id));
  }
  // dst is left unwritten, so the caller sees whatever it had put there.
  if (arg == nullptr) return 0;  // an argument the user did not give

  if (type == TypeNumber) {
    if (max_len != sizeof(double)) Fault("number fetched with length " + std::to_string(max_len));
    // The bits are copied without passing through a double, so an unusual NaN arrives unchanged.
    uint64_t bits = arg->number_bits;
    if (!arg->is_number) {
      // strtod reads a leading number: "3x" gives 3 and "abc" gives 0.
      double value = std::strtod(arg->text.c_str(), nullptr);
      std::memcpy(&bits, &value, sizeof bits);
    }
    std::memcpy(dst, &bits, sizeof bits);
  } else if (type == TypeCString) {
    std::string text = arg->is_number ? NumberText(SimArgNumber(*arg)) : arg->text;
    size_t len = std::strlen(text.c_str());  // a text argument ends at its first NUL
    if (max_len < 0) Fault("negative maximum length");
    // The terminator comes on top of max_len: "abcdef" with a maximum of 3 writes "abc" and a NUL,
    // so dst needs max_len + 1 bytes.
    if (len > static_cast<size_t>(max_len)) len = static_cast<size_t>(max_len);
    std::memcpy(dst, text.data(), len);
    static_cast<char *>(dst)[len] = '\0';
  } else {
    Fault(std::string("argument fetched as ") + TypeName(type));
  }
  return 0;
}

HostSlot GetFldRef(HostSlot name_slot) {
  // The name is a counted string: one length byte, then that many characters, with no terminator
  // needed.
  const unsigned char *counted = reinterpret_cast<const unsigned char *>(name_slot);
  std::string name(reinterpret_cast<const char *>(counted + 1), counted[0]);
  Log("GetFldRef '" + SimEscape(name) + "'");
  // The first field of that name wins. The second field answers 2 plus ref_high_bits; 0 is kept
  // for an unknown name, without the high bits.
  for (size_t i = 0; i < active->fields.size(); ++i)
    if (active->fields[i].name == name) return static_cast<HostSlot>(i + 1) + active->ref_high_bits;
  return 0;
}

// Fills the library's handle variable with the field's text. The variable must hold an unlocked,
// empty handle text, and may hold a different handle afterwards.
void FetchHandle(SimField *field, XPHandle *var) {
  int32_t given = CheckHandleText(*var, "handle to fill");
  if (given < 0) return;
  if (given != 0) Fault("handle to fill is not an empty handle text");
  active->given_handle = *var;
  if (field->value.size() > static_cast<size_t>(INT32_MAX - XPTextHeader)) {
    Fault("field value too long for a handle text");  // its length would be cut
    return;
  }
  // The check above keeps this sum within 32 bits. A block_size set on the field replaces it,
  // making the block shorter or longer than the value needs.
  int32_t size = field->block_size.value_or(static_cast<int32_t>(field->value.size()) + XPTextHeader);
  XPHandle filled = nullptr;
  if (field->fetch_fails) {
    // as if the memory manager refused
  } else if (active->fetch == SimFetch::ResizeGiven) {
    filled = HostReallocBlock(*var, size);
  } else {
    // The new block is obtained before the old one is freed, so a refusal leaves the library's
    // block intact.
    filled = active->fetch == SimFetch::ReplaceWithFixed ? HostAllocFixedBlock(size) : HostAllocBlock(size);
    if (filled != nullptr) HostFreeBlock(*var);  // the library's block is now the host's to free
  }
  // Refused memory, the host leaves the handle to fill as it was given.
  if (filled == nullptr) {
    // GetFldVal still answers 0, so the library gets no error code for this.
    active->fetch_failed = true;
    return;
  }
  *var = filled;
  // The block is the host's to fill up to the size the manager reports.
  size = HostBlockSize(*var);
  // A len_word set on the field may claim a length that does not fit the block.
  int32_t len = field->len_word.value_or(static_cast<int32_t>(field->value.size()));
  WriteFetchedText(*var, *field, size, len);
  active->fetched_handle = *var;
  active->fetch_block = size;
  // Bytes behind the text: room for 8 and length 5 give 3. A length word that does not fit gives
  // 0.
  active->fetch_slack = len >= 0 && len <= size - XPTextHeader ? size - XPTextHeader - len : 0;
}

HostSlot GetFldVal(HostSlot ref_slot, HostSlot type_slot, HostSlot len, HostSlot dst_slot) {
  int16_t ref = Int16FromSlot(ref_slot, "field reference");
  int16_t type = Int16FromSlot(type_slot, "value type");
  Log("GetFldVal " + std::to_string(ref) + " " + TypeName(type) + " " + std::to_string(len));
  SimField *field = FieldOf(ref);
  if (field == nullptr) return 0;
  if (type == TypeLength) {
    if (len != 4) Fault("length fetched with length " + std::to_string(len));
    // reported_len, when set, can differ from the length a handle fetch of the same field
    // delivers.
    int32_t value = field->reported_len.value_or(static_cast<int32_t>(field->value.size()));
    std::memcpy(reinterpret_cast<void *>(dst_slot), &value, sizeof value);
  } else if (type == TypeHandle) {
    // A wrong length is only recorded; the fetch is served all the same.
    if (len != 0) Fault("handle fetched with length " + std::to_string(len));
    FetchHandle(field, reinterpret_cast<XPHandle *>(dst_slot));
  } else {
    Fault(std::string("field fetched as ") + TypeName(type));
  }
  return 0;
}

// Reads the whole value before storing anything, so an unusable handle or unknown type changes
// neither the result nor a field.
HostSlot SetFldVal(HostSlot ref_slot, HostSlot type_slot, HostSlot src_slot) {
  int16_t ref = Int16FromSlot(ref_slot, "field reference");
  int16_t type = Int16FromSlot(type_slot, "value type");
  Log("SetFldVal " + std::to_string(ref) + " " + TypeName(type));
  std::string value;
  int32_t block = -1;
  XPHandle handle = nullptr;
  if (type == TypeCString) {
    value = reinterpret_cast<const char *>(src_slot);
  } else if (type == TypeHandle) {
    // The slot holds the address of a handle variable, not the handle itself.
    handle = *reinterpret_cast<const XPHandle *>(src_slot);
    int32_t len = CheckHandleText(handle, "handle to copy");
    if (len < 0) return 0;
    // The text is copied and the block is not freed here.
    value = ReadHandleText(handle, len);
    block = HostBlockSize(handle);
  } else {
    Fault(std::string("value set as ") + TypeName(type));
    return 0;
  }
  // ReturnField stands for the call's result and not for an entry in fields, so it is handled
  // before FieldOf looks the reference up.
  if (ref == ReturnField) {
    if (type == TypeCString && !value.empty()) Fault("text result is not the empty text");
    // A later result overwrites an earlier one; the counter shows that it happened.
    ++active->result_sets;
    active->result = type == TypeHandle ? SimResult::Piece : SimResult::Empty;
    active->piece = type == TypeHandle ? std::move(value) : std::string();
    active->result_block = block;
    active->result_handle = handle;
    return 0;
  }
  if (SimField *field = FieldOf(ref)) {
    field->value = std::move(value);
    // These overrides described the old value. Cleared, they let the next fetch report the new
    // value's true length and size.
    field->reported_len.reset();
    field->len_word.reset();
    field->block_size.reset();
    active->field_block = block;
    active->field_handle = handle;
  }
  return 0;
}

HostSlot SimHostCallback(HostSlot op, ...) {
  va_list ap;
  va_start(ap, op);
  // Slots the operation does not take stay 0.
  HostSlot a[kMaxHostOpSlots] = {};
  const HostOpRow *row = FindHostOp(op);
  // Arguments are read as whole HostSlots, as many as the row says. For an unknown operation none
  // is read, since their number is not known.
  for (int i = 0; row != nullptr && i < row->slots; ++i) a[i] = va_arg(ap, HostSlot);
  va_end(ap);
  if (active == nullptr) {
    std::fprintf(stderr, "simulated host: callback called outside a call of the entry\n");
    // Without an active host there is nowhere to record a fault.
    std::abort();
  }
  SimHost *host = active;
  if (host->on_enter) host->on_enter(op);
  // An exception must not unwind through the library's frames.
  HostSlot answer = 0;
  try {
    if (row != nullptr) {
      answer = row->serve(a);
    } else {
      Log("op " + std::to_string(op));
      Fault("unknown operation " + std::to_string(op));
    }
  } catch (const std::bad_alloc &) {
    // The answer is still 0 here, as the handler did not return.
    Fault("host ran out of memory");
  }
  // Reached after an unknown operation and after running out of memory too.
  if (host->on_leave) host->on_leave(op);
  return answer;
}

}  // namespace

// The handlers of the rows in hostops.h.
HostSlot SimServeGetFuncParm(const HostSlot *a) { return GetFuncParm(a[0], a[1], a[2], a[3]); }
// The highest index a handler reads must match the slot count in its row, or it would see a 0
// instead of the argument.
HostSlot SimServeGetFldRef(const HostSlot *a) { return GetFldRef(a[0]); }
HostSlot SimServeGetFldVal(const HostSlot *a) { return GetFldVal(a[0], a[1], a[2], a[3]); }
HostSlot SimServeSetFldVal(const HostSlot *a) { return SetFldVal(a[0], a[1], a[2]); }

SimArg SimText(std::string text) { return SimArg{false, 0, std::move(text)}; }

SimArg SimNumber(double number) {
  uint64_t bits;
  std::memcpy(&bits, &number, sizeof bits);
  return SimNumberBits(bits);
}

SimArg SimNumberBits(uint64_t bits) { return SimArg{true, bits, ""}; }

double SimArgNumber(const SimArg &arg) {
  // The same conversion GetFuncParm uses when a text argument is fetched as a number.
  if (!arg.is_number) return std::strtod(arg.text.c_str(), nullptr);
  double number;
  std::memcpy(&number, &arg.number_bits, sizeof number);
  return number;
}

// Works out from the argument count alone which form of the call applies, through the same
// CountArg that GetFuncParm serves.
SimMode SimHostMode(const SimHost &host) {
  // The fraction is dropped, so a count of 2.9 acts as 2.
  double count = std::trunc(SimArgNumber(CountArg(host)));
  // NaN and counts outside 32 bits read as INT32_MIN, whose low 16 bits are 0.
  if (!(count >= INT32_MIN && count <= INT32_MAX)) return SimMode::None;
  // Only the low 16 bits decide: 65538 is 0x10002, narrows to 2 and means NextPiece.
  switch (static_cast<int16_t>(static_cast<int32_t>(count))) {
    case 2: return SimMode::NextPiece;
    case 3: return SimMode::PieceN;
    default: return SimMode::None;
  }
}

// One field and two arguments, its name and the separator, give a count of 2: SimHostMode reads
// that as NextPiece.
SimHost SimHostFor(const std::string &value, const std::string &sep) {
  SimHost host;
  host.fields = {{"f", value}};
  host.args = {SimText("f"), SimText(sep)};
  return host;
}

SimHost SimHostFor(const std::string &value, const std::string &sep, double piece) {
  SimHost host = SimHostFor(value, sep);
  // The third argument raises the count to 3, which selects PieceN.
  host.args.push_back(SimNumber(piece));
  return host;
}

void SimHostRun(SimHost &host, BrantlecoveEntry entry, HostSlot msg) {
  // Clears what an earlier run recorded, with -1 for "no block". Fields, arguments and settings
  // stay, so a field value changed by one run is the input of the next.
  host.result = SimResult::None;
  host.piece.clear();
  host.result_block = -1;
  host.result_sets = 0;
  host.field_block = -1;
  host.fetch_block = -1;
  host.fetch_slack = 0;
  host.fetch_failed = false;
  host.given_handle = host.fetched_handle = host.result_handle = host.field_handle = nullptr;
  host.log.clear();
  host.faults.clear();
  // Saved and put back so that a run started from a hook of another run on this thread returns to
  // the outer host.
  SimHost *outer = active;
  active = &host;
  entry(msg, 0, 0, 0, 0, SimHostCallback);
  active = outer;
}

std::string SimEscape(const std::string &bytes) {
  std::string out;
  for (char byte : bytes) {
    // A plain char may be negative; as unsigned, byte 0xFF prints as two digits and fails the
    // range test below.
    unsigned char c = static_cast<unsigned char>(byte);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // Backslash, x, two digits and the NUL: a newline becomes \x0A.
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    }
  }
  return out;
}

// Appended, not prefixed: GCC misreads "\"" + string under -Werror=restrict.
std::string SimQuoted(const std::string &bytes) {
  std::string quoted(1, '"');
  quoted.append(SimEscape(bytes)).push_back('"');
  return quoted;
}

std::string SimOutcome(const SimHost &host) { return SimOutcomeOf(host.result, host.piece); }

std::string SimOutcomeOf(SimResult result, const std::string &piece) {
  // The piece is quoted, so an empty piece reads differently from an empty result.
  if (result == SimResult::Piece) return std::string("piece ").append(SimQuoted(piece));
  return result == SimResult::Empty ? "empty result" : "no result";
}

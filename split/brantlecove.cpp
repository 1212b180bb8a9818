// brantlecove: splits the text of a named host field at a separator.
//
// With two arguments the call hands out the text before the first
// separator and leaves only what follows it in the field, so repeated calls
// consume the field piece by piece. With a third, numeric argument N it
// returns piece N (counted from 1, or from the end when negative) and
// leaves the field alone. Every failure ends in the empty result.
#include "brantlecove.h"

#include <climits>
#include <cstring>

#include "kXPUtil.h"
#include "sepfinder.h"

namespace {

const char EmptyText[] = "";

// Two arguments hand out the next piece; a third names piece N.
enum class Mode { NextPiece, PieceN };

// The call's arguments. Not copyable: the finder points into sep_text.
struct Args {
  Args() = default;
  Args(const Args &) = delete;
  Args &operator=(const Args &) = delete;

  Mode mode;
  int32_t piece;  // N in piece-N mode; 1, and never read, in next-piece mode
  FieldRef ref;
  unsigned char sep_text[SepMax + 1];
  SepFinder sep;
};

// The fetched field, locked.
struct FieldText {
  XPHandle handle;
  unsigned char *bytes;
  int32_t len;
};

void SetEmptyResult(HostCallback cb) { SetFldVal(ReturnField, TypeCString, EmptyText, cb); }

// Returns the bytes as a piece result; false (nothing set, nothing left
// allocated) when their handle cannot be made.
bool SetPieceResult(const unsigned char *bytes, int32_t len, HostCallback cb) {
  XPHandle result = NewXPHandle(len + XPTextHeader);
  if (result == nullptr) return false;
  void *block = LockXPHandle(result);
  if (block == nullptr) {
    DisposeXPHandle(result);
    return false;
  }
  SetXPTextLen(block, len);
  std::memcpy(XPTextBytes(block), bytes, static_cast<size_t>(len));
  UnlockXPHandle(result);
  SetFldVal(ReturnField, TypeHandle, &result, cb);
  DisposeXPHandle(result);
  return true;
}

// Argument intake; false at the first stop, after which no host call is made.
bool TakeArgs(Args *args, HostCallback cb) {
  int16_t count = static_cast<int16_t>(GetFuncParmInt2(ParmCount, cb));
  if (count == 3) {
    args->mode = Mode::PieceN;
    args->piece = GetFuncParmInt2(Parm3, cb);
    if (args->piece == 0 || args->piece == INT32_MIN) return false;
  } else if (count == 2) {
    args->mode = Mode::NextPiece;
    args->piece = 1;
  } else {
    return false;
  }

  char name[FieldNameMax + 1] = "";
  GetFuncParm(Parm1, TypeCString, FieldNameMax, name, cb);
  name[FieldNameMax] = '\0';
  if (name[0] == '\0') return false;
  args->ref = GetFldRef(name, cb);
  if (args->ref == 0) return false;

  std::memset(args->sep_text, 0, sizeof args->sep_text);
  GetFuncParm(Parm2, TypeCString, SepMax, args->sep_text, cb);
  args->sep_text[SepMax] = '\0';
  int32_t sep_len = static_cast<int32_t>(std::strlen(reinterpret_cast<const char *>(args->sep_text)));
  if (sep_len == 0) return false;
  PrepareSep(&args->sep, args->sep_text, sep_len);

  int32_t field_len = 0;
  GetFldVal(args->ref, TypeLength, sizeof field_len, &field_len, cb);
  return field_len != 0;
}

// Fetches the field's value into a handle of ours and locks it; false, with
// the handle disposed of, when that fails. The text is never empty.
bool FetchField(FieldRef ref, FieldText *field, HostCallback cb) {
  field->handle = NewXPHandle(XPTextHeader);
  if (field->handle == nullptr) return false;
  // The host may resize this handle or put another in its place.
  GetFldVal(ref, TypeHandle, 0, &field->handle, cb);
  void *block = LockXPHandle(field->handle);
  if (block == nullptr) {
    DisposeXPHandle(field->handle);
    return false;
  }
  // Only what the block holds is the field's: a length word that is
  // negative or runs past the block would have us read, copy and move the
  // host's other memory. And the host said the field is not empty, so an
  // empty text means the fetch failed (a host short of memory leaves our
  // handle as it was): going on would empty the field.
  int32_t size = SizeXPHandle(field->handle);
  field->len = size < XPTextHeader ? -1 : GetXPTextLen(block);
  if (field->len <= 0 || field->len > size - XPTextHeader) {
    UnlockXPHandle(field->handle);
    DisposeXPHandle(field->handle);
    return false;
  }
  field->bytes = XPTextBytes(block);
  return true;
}

void NextPiece(FieldRef ref, FieldText field, const Args &args, HostCallback cb) {
  const unsigned char *match = FindSep(args.sep, field.bytes, field.len);
  if (match == nullptr) {
    UnlockXPHandle(field.handle);
    SetFldVal(ReturnField, TypeHandle, &field.handle, cb);
    DisposeXPHandle(field.handle);
    SetFldVal(ref, TypeCString, EmptyText, cb);
    return;
  }

  int32_t piece_len = static_cast<int32_t>(match - field.bytes);
  int32_t rest_len = field.len - piece_len - args.sep.len;
  if (!SetPieceResult(field.bytes, piece_len, cb)) {
    UnlockXPHandle(field.handle);
    SetEmptyResult(cb);
    DisposeXPHandle(field.handle);
    return;
  }

  std::memmove(field.bytes, match + args.sep.len, static_cast<size_t>(rest_len));
  SetXPTextLen(field.bytes - XPTextHeader, rest_len);
  UnlockXPHandle(field.handle);
  // If the shrink fails the larger block still holds the rest as handle
  // text, so it is written back all the same: the piece must leave the field.
  ResizeXPHandle(&field.handle, rest_len + XPTextHeader);
  SetFldVal(ref, TypeHandle, &field.handle, cb);
  DisposeXPHandle(field.handle);
}

int64_t CountPieces(const unsigned char *text, int32_t len, const Args &args) {
  return CountSeps(args.sep, text, len) + 1;
}

// Sets the result for piece n (n != 0) of the field; never writes the field.
void SetPieceN(const FieldText &field, const Args &args, HostCallback cb) {
  int64_t n = args.piece;
  if (n < 0) n += CountPieces(field.bytes, field.len, args) + 1;
  if (n <= 0) {
    SetEmptyResult(cb);
    return;
  }

  // Piece n follows the first n - 1 separators, skipped in one walk.
  const unsigned char *pos;
  const unsigned char *end = field.bytes + field.len;
  if (SkipSeps(args.sep, field.bytes, field.len, n - 1, &pos) < n - 1 || pos == end) {
    // Fewer separators, or the last of them ending the text.
    SetEmptyResult(cb);
    return;
  }
  const unsigned char *m = FindSep(args.sep, pos, static_cast<int32_t>(end - pos));
  int32_t piece_len = static_cast<int32_t>((m != nullptr ? m : end) - pos);
  if (!SetPieceResult(pos, piece_len, cb)) SetEmptyResult(cb);
}

void Evaluate(HostCallback cb) {
  Args args;
  FieldText field;
  if (!TakeArgs(&args, cb) || !FetchField(args.ref, &field, cb)) {
    SetEmptyResult(cb);
    return;
  }
  if (args.mode == Mode::NextPiece) {
    NextPiece(args.ref, field, args, cb);
    return;
  }
  SetPieceN(field, args, cb);
  UnlockXPHandle(field.handle);
  DisposeXPHandle(field.handle);
}

}  // namespace

extern "C" void BRANTLECOVE_ENTRY BRANTLECOVE_REALIGN Brantlecove(HostSlot msg, HostSlot, HostSlot, HostSlot, HostSlot, HostCallback cb) {
  if (static_cast<int16_t>(msg) != MsgEvaluate) return;
  Evaluate(cb);
}

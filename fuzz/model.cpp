#include "model.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libtest.h"

namespace {

int32_t Whole(double d) {
  if (std::isnan(d) || d >= 2147483648.0 || d <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(std::trunc(d));
}

// An argument as the host hands it over as text of at most max characters.
std::string TextArg(const std::vector<SimArg> &args, size_t i, size_t max) {
  if (i >= args.size()) return "";
  const SimArg &a = args[i];
  std::string text = a.text;
  if (a.is_number) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", SimArgNumber(a));
    text = buf;
  }
  text = text.substr(0, text.find('\0'));
  return text.substr(0, max);
}

double NumberArg(const std::vector<SimArg> &args, size_t i) { return i < args.size() ? SimArgNumber(args[i]) : 0; }

// All pieces: the text split at non-overlapping occurrences, left to right.
std::vector<std::string> Pieces(const std::string &text, const std::string &sep) {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t at; (at = text.find(sep, from)) != std::string::npos; from = at + sep.size())
    pieces.push_back(text.substr(from, at - from));
  pieces.push_back(text.substr(from));
  return pieces;
}

bool Fails(const Scenario &s, int op, int k) { return s.fault_op == op && s.fault_k == k; }

}  // namespace

Expected Model(const Scenario &s) {
  const SimField &field = s.host.fields[0];
  const std::vector<SimArg> &args = s.host.args;
  const std::string &value = field.value;
  Expected none{SimResult::None, "", value};
  Expected empty{SimResult::Empty, "", value};
  if (static_cast<int16_t>(s.msg) != 1) return none;

  const SimMode mode = SimHostMode(s.host);
  int32_t n = 0;
  if (mode == SimMode::PieceN) {
    n = Whole(NumberArg(args, 2));
    if (n == 0 || n == INT32_MIN) return empty;
  } else if (mode == SimMode::None) {
    return empty;
  }
  std::string name = TextArg(args, 0, FieldNameMax);
  if (name.empty() || name != field.name || static_cast<int16_t>(1 + s.host.ref_high_bits) == 0) return empty;
  std::string sep = TextArg(args, 1, SepMax);
  if (sep.empty()) return empty;
  if (field.reported_len.value_or(static_cast<int32_t>(value.size())) == 0) return empty;
  if (Fails(s, LibOpNew, 1) || Fails(s, LibOpLock, 1)) return empty;
  // The text is what the fetched block's length word covers, and it must
  // lie inside the block. A fetch that fails leaves the library's 4-byte
  // block as it was, an empty text.
  const int32_t block = field.fetch_fails ? 4 : field.block_size.value_or(static_cast<int32_t>(value.size()) + 4);
  const int32_t len = field.fetch_fails ? 0 : field.len_word.value_or(static_cast<int32_t>(value.size()));
  if (block < 4 || len < 0 || len > block - 4) return empty;
  // The host said the field was not empty: an empty text is a failed fetch.
  if (len == 0) return empty;
  std::string held = value.substr(0, static_cast<size_t>(block - 4));
  held.resize(static_cast<size_t>(block - 4), field.slack_fill);
  const std::string text = held.substr(0, static_cast<size_t>(len));

  // From here a piece needs a second block, except a next-piece call that
  // finds no separator and returns the fetched block itself.
  bool second_block_fails = Fails(s, LibOpNew, 2) || Fails(s, LibOpLock, 2);
  std::vector<std::string> pieces = Pieces(text, sep);
  if (mode == SimMode::NextPiece) {
    if (pieces.size() == 1) return {SimResult::Piece, text, ""};
    if (second_block_fails) return empty;
    return {SimResult::Piece, pieces[0], text.substr(pieces[0].size() + sep.size())};
  }

  int64_t p = static_cast<int64_t>(pieces.size());
  int64_t k = n > 0 ? n : n + p + 1;
  // An empty last piece (the text ends in a separator) gives
  // the empty result, not a piece of length 0.
  if (k <= 0 || k > p || (k == p && pieces.back().empty())) return empty;
  if (second_block_fails) return empty;
  return {SimResult::Piece, pieces[static_cast<size_t>(k - 1)], value};
}

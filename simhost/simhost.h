// A simulated Omnis host for tests and tools: it holds fields by name, the
// user's arguments, and serves the library's four callback operations the
// way the real host does, while checking what the real host depends on
// (handles handed over unlocked and holding valid handle text, 16-bit
// values sign-extended, only the known operations).
//
//   SimHost host;
//   host.fields = {{"list", "a,b,c"}};
//   host.args = {SimText("list"), SimText(",")};
//   SimHostRun(host, Brantlecove);   // host.piece "a", host.fields[0].value "b,c"
#ifndef BRANTLECOVE_SIMHOST_H
#define BRANTLECOVE_SIMHOST_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "brantlecove.h"
#include "kXPUtil.h"

// A number travels as the bits of its double, so that a signalling NaN
// reaches the library as it was given, never passing through the FPU.
struct SimArg {
  bool is_number;
  uint64_t number_bits;
  std::string text;
};
SimArg SimText(std::string text);
SimArg SimNumber(double number);
SimArg SimNumberBits(uint64_t bits);
double SimArgNumber(const SimArg &arg);  // a text argument reads as strtod does

struct SimField {
  std::string name;
  std::string value;      // any bytes, 0 included
  std::optional<int32_t> reported_len = std::nullopt;  // what a TypeLength fetch answers, if not the value's length
  // The length word a TypeHandle fetch writes in place of the value's
  // length; a real host never sends one that is negative or runs past its
  // block.
  std::optional<int32_t> len_word = std::nullopt;
  // The size of the block a TypeHandle fetch asks the memory manager for,
  // if not the value's length + 4. The host fills the size the manager then
  // reports, which may be more: slack_fill after the value, or as much of
  // the value as fits (below 4 bytes, not even the length word).
  std::optional<int32_t> block_size = std::nullopt;
  char slack_fill = ',';
  // The fetch runs short of memory, as when GlobalReAlloc refuses to grow
  // the handle to fill: the host then leaves that handle as it was given,
  // an empty handle text, whatever the field holds.
  bool fetch_fails = false;
};

// How a TypeHandle fetch hands the field's value over: by resizing the
// library's handle, or by putting a new one in its variable and disposing
// of the library's block itself; that new one may be a fixed block, which
// Windows moves on every resize.
enum class SimFetch { ResizeGiven, ReplaceHandle, ReplaceWithFixed };

enum class SimResult { None, Empty, Piece };

struct SimHost {
  std::vector<SimField> fields;  // field i has reference i + 1
  std::vector<SimArg> args;      // Parm1.. ; arguments not given are left unwritten
  SimFetch fetch = SimFetch::ResizeGiven;
  HostSlot ref_high_bits = 0;    // added to every reference handed out
  std::optional<uint64_t> count_bits;  // what ParmCount answers; by default args.size()
  // Called as each host call starts and ends, with its operation code:
  // what a host may do meanwhile (evaluate another call, run short of
  // memory). Each thread may run a host of its own.
  std::function<void(HostSlot op)> on_enter, on_leave;

  // The outcome of the last run.
  SimResult result = SimResult::None;
  std::string piece;             // the piece result's bytes
  // Sizes are what the memory manager reports, which may be more than
  // was asked for.
  int32_t result_block = -1;     // size of the piece result's block
  int result_sets = 0;
  int32_t field_block = -1;      // size of the last block written into a field
  int32_t fetch_block = -1;      // size of the block the last fetch handed over
  int32_t fetch_slack = 0;       // bytes after the text in that block
  bool fetch_failed = false;     // the last fetch got no memory and left the handle as given
  // The handles: given to be filled, handed over by the fetch, of the piece
  // result, and last written into a field; null for none.
  XPHandle given_handle = nullptr, fetched_handle = nullptr, result_handle = nullptr, field_handle = nullptr;
  std::vector<std::string> log;  // one line per host call, in order
  std::vector<std::string> faults;  // protocol breaches seen
};

// The mode the library takes a call in, from the argument count the host
// answers, read as the library reads it (truncated toward zero, its low 16
// bits kept): None when that count is neither 2 nor 3, and the call ends.
enum class SimMode { None, NextPiece, PieceN };
SimMode SimHostMode(const SimHost &host);

SimHost SimHostFor(const std::string &value, const std::string &sep);
SimHost SimHostFor(const std::string &value, const std::string &sep, double piece);

// Calls the entry as the host does and records the outcome in host.
void SimHostRun(SimHost &host, BrantlecoveEntry entry, HostSlot msg = MsgEvaluate);

// Printable form of bytes: C escapes for anything but printable ASCII.
std::string SimEscape(const std::string &bytes);
// The same between double quotes, as the tool prints texts.
std::string SimQuoted(const std::string &bytes);
// The last run's outcome, printable: piece "..." (escaped), empty result,
// or no result.
std::string SimOutcome(const SimHost &host);
// The same for a result of that kind with those bytes.
std::string SimOutcomeOf(SimResult result, const std::string &piece);

#endif

// brantlecove-try: runs the split function on a simulated host, so it can be
// tried without Omnis.
//
//   brantlecove-try 'a,b,c' ','                  next-piece calls until the field is empty
//   brantlecove-try 'a,b,c' ',' 2                piece 2, the field left alone
//   brantlecove-try --count --text-file big.csv '\r\n'   a large text, one line of figures
//
// TEXT and SEPARATOR take the escapes \\ \" \n \r \t \0 and \xHH; output
// shows every byte outside printable ASCII as \xHH and escapes \ and ", so
// it pastes back as input. TEXT from a file or standard input is taken
// byte for byte.
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "args.h"
#include "brantlecove.h"
#include "entry.h"
#include "kXPUtil.h"
#include "simhost.h"

namespace {

const char kUsage[] =
    "usage: brantlecove-try [OPTIONS] TEXT SEPARATOR [PIECE]\n"
    "       brantlecove-try [OPTIONS] --text-file PATH SEPARATOR [PIECE]\n";

// A printf format: %d is SepMax.
const char kHelp[] =
    "Runs brantlecove on a simulated host whose one field holds TEXT.\n"
    "Without PIECE: next-piece calls until the field is empty or a call leaves it\n"
    "unchanged, each printing the piece and what the field holds after it.\n"
    "With PIECE: one call for that piece; the field is left alone.\n"
    "\n"
    "TEXT and SEPARATOR take \\\\ \\\" \\n \\r \\t \\0 and \\xHH; write exact bytes as \\xHH.\n"
    "A TEXT of - is read from standard input (write \\x2D for a lone dash), and\n"
    "--text-file PATH reads it from a file; either is taken byte for byte, NULs\n"
    "included, without escapes.\n"
    "The host passes at most %d bytes of SEPARATOR, and only up to its first NUL.\n"
    "PIECE is a decimal number, signed or fractional, or nan or inf.\n"
    "\n"
    "Character set: the function works on bytes, and the host hands it one byte a\n"
    "character, in the host's own 8-bit character set (code page 1252 on a Western\n"
    "European Windows). This tool passes TEXT and SEPARATOR as their UTF-8 bytes, so\n"
    "a non-ASCII character arrives as two to four bytes; write \\xHH for the byte the\n"
    "host would pass (\\xE9 for e-acute in code page 1252).\n"
    "\n"
    "Output: each call's outcome, a piece as \"...\" with \\ and \" escaped and every\n"
    "byte outside printable ASCII as \\xHH, so that it pastes back as input, or\n"
    "\"empty result\"; in next-piece mode the field after the call beside it.\n"
    "Each next-piece call costs about as much as the field it starts on, so taking\n"
    "every piece of a large field grows with the square of its size: when the run\n"
    "will take more than 2 s, a note on stderr says how long, from the first call,\n"
    "and a terminal on stderr shows its progress (with --pieces or --count, or\n"
    "output that goes to a file).\n"
    "\n"
    "Options:\n"
    "  --pieces          only the outcomes, one a line, without the field\n"
    "  --count           one line: calls, pieces, their bytes, and the time per call\n"
    "  --raw             pieces and fields byte for byte between the quotes, without\n"
    "                    escapes, so that UTF-8 text reads as text (it no longer\n"
    "                    pastes back as input)\n"
    "  --text-file PATH  TEXT from the file at PATH\n"
    "  --dll PATH        (Windows) the export of that DLL, not the linked-in function\n"
    "  --help            this text\n"
    "  --                ends the options, so that TEXT may start with --\n"
    "\n"
    "--pieces and --count exclude each other, as do --raw and --count.\n"
    "\n"
    "Exit status: 0 done; 1 the DLL could not be loaded, the function broke the\n"
    "host's protocol, or the output could not be written; 2 bad usage, a bad\n"
    "argument, or a TEXT that cannot be read or is more than the simulated host\n"
    "can carry (2147483643 bytes, or less memory).\n"
    "\n"
    "Windows and Wine refuse to start a program whose command line reaches 32767\n"
    "characters; give a longer TEXT with --text-file or -.\n";


int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Refuse(const std::string &message) {
  std::fprintf(stderr, "brantlecove-try: %s\n", message.c_str());
  return 2;
}

// The bytes an argument stands for; on a bad escape, the message instead.
bool Unescape(const char *name, const std::string &arg, std::string *out, std::string *error) {
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] != '\\') {
      *out += arg[i];
      continue;
    }
    const size_t at = i;
    char c = i + 1 < arg.size() ? arg[++i] : '\0';
    switch (c) {
      case '\\': *out += '\\'; continue;
      case '"': *out += '"'; continue;
      case 'n': *out += '\n'; continue;
      case 'r': *out += '\r'; continue;
      case 't': *out += '\t'; continue;
      case '0': *out += '\0'; continue;
      case 'x': {
        int hi = i + 1 < arg.size() ? HexDigit(arg[i + 1]) : -1;
        int lo = hi >= 0 && i + 2 < arg.size() ? HexDigit(arg[i + 2]) : -1;
        if (lo >= 0) {
          *out += static_cast<char>(hi * 16 + lo);
          i += 2;
          continue;
        }
        break;
      }
      default: break;
    }
    std::string shown = arg.substr(at, c == 'x' ? 4 : at + 1 < arg.size() ? 2 : 1);
    *error = std::string(name).append(": bad escape ").append(SimQuoted(shown)).append(" at byte ").append(std::to_string(at));
    return false;
  }
  return true;
}

// A decimal number, optionally signed and fractional, or nan or inf: what
// the host can pass. On anything else, the offset of the first bad byte.
bool ParsePiece(const std::string &arg, double *piece, size_t *bad) {
  size_t i = arg.size() > 0 && (arg[0] == '+' || arg[0] == '-') ? 1 : 0;
  const std::string rest = arg.substr(i);
  if (rest == "nan" || rest == "inf") {
    *piece = std::strtod(arg.c_str(), nullptr);
    return true;
  }
  size_t digits = 0;
  for (; i < arg.size() && arg[i] >= '0' && arg[i] <= '9'; ++i) ++digits;
  if (i < arg.size() && arg[i] == '.')
    for (++i; i < arg.size() && arg[i] >= '0' && arg[i] <= '9'; ++i) ++digits;
  if (i != arg.size() || digits == 0) {
    *bad = i;
    return false;
  }
  *piece = std::strtod(arg.c_str(), nullptr);
  return true;
}

// What the host will hand the function of a separator; *why says why it
// differs, when it does.
std::string SeenSeparator(const std::string &sep, std::string *why = nullptr) {
  std::string seen = sep.substr(0, sep.find('\0'));
  if (why != nullptr && seen.size() < sep.size()) *why = "SEPARATOR only up to its first NUL";
  if (seen.size() > SepMax) {
    seen.resize(SepMax);
    if (why != nullptr) *why = "at most " + std::to_string(SepMax) + " bytes of SEPARATOR";
  }
  return seen;
}

// What the host will hand the function of a separator, when it differs.
void NoteSeparator(const std::string &sep) {
  std::string why;
  const std::string seen = SeenSeparator(sep, &why);
  if (!why.empty())
    std::fprintf(stderr, "brantlecove-try: note: the host passes %s, so the function sees %s\n", why.c_str(),
                 SimQuoted(seen).c_str());
}

// A time with three figures at most, in the unit it fits: us, ms, s, and
// for the length of a run, min and h.
std::string Duration(double seconds) {
  static const struct {
    double per_second, up_from;  // the next unit from up_from of this one
    const char *unit;
  } kUnits[] = {{1e6, 999.5, "us"}, {1e3, 999.5, "ms"}, {1, 99.95, "s"}, {1.0 / 60, 99.95, "min"}, {1.0 / 3600, 0, "h"}};
  size_t u = 0;
  while (u + 1 < sizeof kUnits / sizeof kUnits[0] && seconds * kUnits[u].per_second >= kUnits[u].up_from) ++u;
  const double v = seconds * kUnits[u].per_second;
  char text[48];
  std::snprintf(text, sizeof text, "%.*f %s", v >= 99.95 ? 0 : v >= 9.995 ? 1 : 2, v, kUnits[u].unit);
  return text;
}

// False when the host saw the protocol broken.
bool Report(const SimHost &host) {
  for (const std::string &fault : host.faults) std::fprintf(stderr, "brantlecove-try: host: %s\n", fault.c_str());
  return host.faults.empty();
}

enum class Output { Rows, Pieces, Count };

struct Options {
  Output output = Output::Rows;
  std::string output_option;  // the option that chose the output, if one did
  bool raw = false;
  std::string dll, text_file;
  bool has_text_file = false, has_dll = false;
  std::vector<std::string> operands;  // [TEXT] SEPARATOR [PIECE]
};

enum class Parsed { Run, Help, Usage };

// On Usage, *why names the argument at fault.
Parsed ParseOptions(const std::vector<std::string> &args, Options *o, std::string *why) {
  size_t i = 0;
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-'; ++i) {
    const std::string &a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--help") return Parsed::Help;
    if (a == "--pieces" || a == "--count") {
      if (!o->output_option.empty() && o->output_option != a) {
        *why = o->output_option + " and " + a + " exclude each other";
        return Parsed::Usage;
      }
      o->output = a == "--pieces" ? Output::Pieces : Output::Count;
      o->output_option = a;
    } else if (a == "--raw") {
      o->raw = true;
    } else if (a == "--dll" && !kCanLoadDll) {
      *why = "--dll: only the Windows build loads a DLL";
      return Parsed::Usage;
    } else if (a == "--text-file" || a == "--dll") {
      bool &given = a == "--dll" ? o->has_dll : o->has_text_file;
      if (given || i + 1 == args.size()) {
        *why = a + (given ? " given twice" : " needs a PATH");
        return Parsed::Usage;
      }
      (a == "--dll" ? o->dll : o->text_file) = args[++i];
      given = true;
    } else {
      *why = "unknown option " + SimQuoted(a);
      return Parsed::Usage;
    }
  }
  if (o->raw && o->output == Output::Count) {
    *why = "--raw and --count exclude each other: --count prints no pieces";
    return Parsed::Usage;
  }
  o->operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  const size_t want = o->has_text_file ? 1 : 2;
  if (o->operands.size() < want) {
    *why = o->operands.empty() && want == 2 ? "missing TEXT and SEPARATOR" : "missing SEPARATOR";
    return Parsed::Usage;
  }
  if (o->operands.size() > want + 1) {
    *why = "one argument too many: " + SimQuoted(o->operands[want + 1]);
    return Parsed::Usage;
  }
  return Parsed::Run;
}

// The most bytes a handle text can carry: its length word is signed 32-bit,
// and so is the size of the block that holds it and the word.
constexpr long long kMaxText = INT32_MAX - XPTextHeader;

std::string TooLong(const char *name, const std::string &size) {
  return std::string(name).append(": ").append(size).append(" bytes, more than the ").append(std::to_string(kMaxText))
      .append(" a handle text can carry");
}

// Reads at most kMaxText + 1 bytes, so that an endless stream is refused
// once it is too long; size is the file's when known, else -1. False on a
// read error, or when memory runs out (*no_memory).
bool ReadAll(std::FILE *in, long long size, std::string *bytes, bool *no_memory) {
  char chunk[1 << 16];
  try {
    if (size > 0) bytes->reserve(static_cast<size_t>(size));  // one block, where address space is short
    for (size_t got; static_cast<long long>(bytes->size()) <= kMaxText &&
                     (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
      bytes->append(chunk, got);
  } catch (const std::bad_alloc &) {
    bytes->clear();
    bytes->shrink_to_fit();
    *no_memory = true;
    return false;
  }
  return std::ferror(in) == 0;
}

// The message for TEXT from a source that could not be read whole.
std::string Unread(const std::string &source, bool no_memory, size_t got) {
  if (no_memory) return source + ": more bytes than this process can hold in memory";
  return source + ": cannot read: " + std::strerror(errno) + (got ? " after " + std::to_string(got) + " bytes" : "");
}

// TEXT as the user gave it; false, with the message, when it cannot be
// had, or is longer than the simulated host can carry.
bool TakeText(const Options &o, std::string *text, std::string *error) {
  bool no_memory = false;
  if (o.has_text_file) {
    const std::string source = "--text-file " + SimQuoted(o.text_file);
    std::FILE *in = OpenForReading(o.text_file);
    if (in == nullptr) {
      *error = "--text-file: cannot read " + SimQuoted(o.text_file) + ": " + std::strerror(errno);
      return false;
    }
    const long long size = RegularFileSize(in);
    bool read = size <= kMaxText && ReadAll(in, size, text, &no_memory);
    std::fclose(in);
    if (size > kMaxText) *error = TooLong("TEXT", std::to_string(size));
    else if (!read) *error = Unread(source, no_memory, text->size());
  } else if (o.operands[0] == "-") {
    StdinAsBytes();
    if (!ReadAll(stdin, -1, text, &no_memory)) *error = Unread("TEXT: standard input", no_memory, text->size());
  } else {
    return Unescape("TEXT", o.operands[0], text, error);
  }
  if (error->empty() && static_cast<long long>(text->size()) > kMaxText)
    *error = TooLong("TEXT", "over " + std::to_string(kMaxText));
  return error->empty();
}

// Whether the simulated host will have the memory its calls take, tried
// before the first: the field's value, the block it hands over, the piece
// and the rest, each as long as the text. Under Wine a 32-bit process runs
// out of address space long before a length word runs out.
bool HostCanHold(size_t text) {
  const size_t block = text + XPTextHeader;
  void *taken[4] = {};
  bool held = true;
  for (void *&p : taken) held = held && (p = std::malloc(block)) != nullptr;
  for (void *p : taken) std::free(p);
  return held;
}

struct Tally {
  long calls = 0, pieces = 0;
  size_t bytes = 0;
  double seconds = 0;
  int write_error = 0;  // errno of the first output that could not be written
};

// The time the tool's figures and notes are read from. With a pace, the
// time is simulated, so that the tests can choose it: each call takes that
// many seconds per MB of the field it starts on, and nothing else takes any
// time. Without one it is the steady clock.
class Clock {
 public:
  explicit Clock(double pace = -1) : pace_(pace) {}

  double Now() const {
    if (pace_ >= 0) return simulated_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

  // After a call that started on a field of field_bytes.
  void Called(size_t field_bytes) {
    if (pace_ >= 0) simulated_ += pace_ * static_cast<double>(field_bytes) / 1e6;
  }

 private:
  double pace_, simulated_ = 0;
};

// The pace a test sets in BRANTLECOVE_TRY_PACE, seconds per MB; -1 when
// none is set, and false when it is no such number.
bool PaceFromEnvironment(double *pace) {
  const char *text = std::getenv("BRANTLECOVE_TRY_PACE");
  *pace = -1;
  if (text == nullptr) return true;
  char *end = nullptr;
  const double value = std::strtod(text, &end);
  if (*text == '\0' || *end != '\0' || !(value >= 0 && value < 1e9)) return false;
  *pace = value;
  return true;
}

// Writes bytes to standard output; the first failure's errno is kept.
void Emit(const std::string &bytes, Tally *tally) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && tally->write_error == 0)
    tally->write_error = errno != 0 ? errno : EIO;
}

std::string Shown(const std::string &bytes, bool raw) {
  return raw ? std::string(1, '"').append(bytes).append(1, '"') : SimQuoted(bytes);
}

// One call; false when the host saw the protocol broken.
bool Call(SimHost &host, BrantlecoveEntry entry, const Options &o, Clock &clock, Tally *tally) {
  const size_t field_bytes = host.fields[0].value.size();
  const double start = clock.Now();
  SimHostRun(host, entry);
  clock.Called(field_bytes);
  tally->seconds += clock.Now() - start;
  ++tally->calls;
  if (host.result == SimResult::Piece) {
    ++tally->pieces;
    tally->bytes += host.piece.size();
  }
  if (o.output != Output::Count) {
    std::string line = host.result == SimResult::Piece ? "piece " + Shown(host.piece, o.raw) : SimOutcome(host);
    if (o.output == Output::Rows && SimHostMode(host) == SimMode::NextPiece) {
      // Padded to 24 columns; raw UTF-8 takes a column a character.
      size_t columns = 0;
      for (char c : line) columns += !o.raw || (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      if (columns < 24) line.append(24 - columns, ' ');
      line.append(" field ").append(Shown(host.fields[0].value, o.raw));
    }
    line += '\n';
    Emit(line, tally);
  }
  return Report(host);
}

// The next-piece calls a run on this field will make, and the bytes of
// field they start on in all: each call copies and moves about that many.
struct Plan {
  long calls = 0;
  double bytes = 0, first_bytes = 0;
};

Plan PlanRun(std::string_view field, const std::string &seen_sep) {
  Plan plan;
  plan.first_bytes = static_cast<double>(field.size());
  if (field.empty() || seen_sep.empty()) return {1, plan.first_bytes, plan.first_bytes};
  for (size_t at = 0; at < field.size();) {
    ++plan.calls;
    plan.bytes += static_cast<double>(field.size() - at);
    const size_t match = field.find(seen_sep, at);
    if (match == std::string_view::npos) break;
    at = match + seen_sep.size();
  }
  return plan;
}

// Warns before a long run and, on a terminal, shows how far it has come.
// The first call of a run also pays for fresh memory, and the memory
// manager's pace varies from call to call, so the estimate is the mean pace
// of the next few calls.
class Pace {
 public:
  static constexpr double kLongRun = 2.0;  // seconds
  static constexpr long kMeasured = 9;     // calls before the estimate

  Pace(const Plan &plan, bool show_progress, const Clock &clock)
      : plan_(plan), show_progress_(show_progress), clock_(clock), start_(clock.Now()) {}

  // After each call, which started on a field of field_bytes and took seconds.
  void Called(long calls, size_t field_bytes, double seconds) {
    done_ += static_cast<double>(field_bytes);
    if (calls <= kMeasured) {
      if (calls > 1) {
        measured_seconds_ += seconds;
        measured_bytes_ += static_cast<double>(field_bytes);
      }
      if (calls == kMeasured) Estimate(calls);
      return;
    }
    if (!progress_) return;
    const double elapsed = Elapsed();
    if (elapsed < shown_ + 0.25) return;
    shown_ = elapsed;
    const double left = elapsed / done_ * (plan_.bytes - done_);
    std::fprintf(stderr, "\rbrantlecove-try: call %ld of %ld, %.0f%% of the work, about %s left   ", calls,
                 plan_.calls, 100.0 * done_ / plan_.bytes, Duration(left > 0 ? left : 0).c_str());
    std::fflush(stderr);
    shown_any_ = true;
  }

  ~Pace() {
    if (shown_any_) std::fprintf(stderr, "\r%79s\r", "");
  }

 private:
  double Elapsed() const { return clock_.Now() - start_; }

  void Estimate(long calls) {
    const double rate = measured_seconds_ / std::max(measured_bytes_, 1.0);
    const double estimate = Elapsed() + rate * (plan_.bytes - done_);
    if (estimate < kLongRun) return;
    std::fprintf(stderr,
                 "brantlecove-try: note: %ld next-piece calls on %.0f bytes; each costs about %s per MB of the "
                 "field it starts on (the mean of calls 2 to %ld), so the run will take about %s\n"
                 "brantlecove-try: note: for a few pieces ask for them by number; for every piece split the text "
                 "into smaller fields first\n",
                 plan_.calls, plan_.first_bytes, Duration(rate * 1e6).c_str(), calls, Duration(estimate).c_str());
    std::fflush(stderr);  // Windows buffers stderr when it is not a console
    progress_ = show_progress_;
  }

  Plan plan_;
  bool show_progress_, progress_ = false, shown_any_ = false;
  const Clock &clock_;
  double start_;
  double done_ = 0, measured_seconds_ = 0, measured_bytes_ = 0, shown_ = 0;
};

// Whether everything written to standard output reached it; when not,
// *error holds the errno of the first failure.
bool Written(int *error) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (*error == 0 && (!flushed || std::ferror(stdout))) *error = errno != 0 ? errno : EIO;
  return *error == 0;
}

int OutputLost(int error) {
  std::fprintf(stderr, "brantlecove-try: cannot write the output: %s\n", std::strerror(error));
  return 1;
}

int Run(int argc, char **argv) {
  Options o;
  std::string why;
  switch (ParseOptions(Utf8Args(argc, argv), &o, &why)) {
    case Parsed::Help: {
      std::fputs(kUsage, stdout);
      std::printf(kHelp, static_cast<int>(SepMax));
      int error = 0;
      return Written(&error) ? 0 : OutputLost(error);
    }
    case Parsed::Usage:
      std::fprintf(stderr, "brantlecove-try: %s\n%s", why.c_str(), kUsage);
      return 2;
    case Parsed::Run: break;
  }
  const size_t sep_at = o.has_text_file ? 0 : 1;
  const bool has_piece = o.operands.size() == sep_at + 2;

  std::string text, sep, error;
  if (!TakeText(o, &text, &error) || !Unescape("SEPARATOR", o.operands[sep_at], &sep, &error)) return Refuse(error);
  double piece = 0.0;
  size_t bad = 0;
  const std::string *piece_arg = has_piece ? &o.operands[sep_at + 1] : nullptr;
  if (piece_arg != nullptr && !ParsePiece(*piece_arg, &piece, &bad))
    return Refuse(std::string("PIECE: bad number ").append(SimQuoted(*piece_arg)).append(" at byte ").append(std::to_string(bad)));
  if (!HostCanHold(text.size()))
    return Refuse("TEXT: " + std::to_string(text.size()) +
                  " bytes, more than the simulated host can hold in this process's memory");
  double pace = -1;
  if (!PaceFromEnvironment(&pace)) return Refuse("BRANTLECOVE_TRY_PACE: not a number of seconds per MB");
  NoteSeparator(sep);

  BrantlecoveEntry entry = LinkedEntry();
  if constexpr (kCanLoadDll) {
    if (!o.dll.empty()) entry = DllEntry(o.dll.c_str(), &error);
  }
  if (entry == nullptr) {
    std::fprintf(stderr, "brantlecove-try: %s\n", error.c_str());
    return 1;
  }

  SimHost host = has_piece ? SimHostFor(text, sep, piece) : SimHostFor(text, sep);
  text.clear();
  text.shrink_to_fit();
  if (o.raw) StdoutAsBytes();
  Tally tally;
  Clock clock(pace);
  // Each next-piece call must shrink the field; stop if one does not,
  // rather than spin.
  const std::string &field = host.fields[0].value;
  const Plan plan = has_piece ? Plan{} : PlanRun(field, SeenSeparator(sep));
  Pace progress(plan, IsTerminal(stderr) && (o.output != Output::Rows || !IsTerminal(stdout)), clock);
  size_t before = field.size();
  double took = tally.seconds;
  bool kept = Call(host, entry, o, clock, &tally);
  if (!has_piece) progress.Called(tally.calls, before, tally.seconds - took);
  // A run whose output cannot be written stops there: its rows are lost.
  while (kept && tally.write_error == 0 && !std::ferror(stdout) && !has_piece && !field.empty() &&
         field.size() < before) {
    before = field.size();
    took = tally.seconds;
    kept = Call(host, entry, o, clock, &tally);
    progress.Called(tally.calls, before, tally.seconds - took);
  }
  if (o.output == Output::Count) {
    char line[160];
    std::snprintf(line, sizeof line, "%ld call%s, %ld piece%s of %zu bytes in all, %s per call\n", tally.calls,
                  tally.calls == 1 ? "" : "s", tally.pieces, tally.pieces == 1 ? "" : "s", tally.bytes,
                  Duration(tally.seconds / static_cast<double>(tally.calls)).c_str());
    Emit(line, &tally);
  }
  if (!Written(&tally.write_error)) return OutputLost(tally.write_error);
  return kept ? 0 : 1;
}

}  // namespace

// No exception leaves the tool: the checks above keep the simulated host
// within memory, and this says so should one still run out.
int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "brantlecove-try: out of memory\n");
    return 2;
  }
}

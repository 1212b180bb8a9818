// brantlecove-try: runs the split function on a simulated host, so it can be
// tried without Omnis.
//
//   brantlecove-try 'a,b,c' ','      next-piece calls until the field is empty
//   brantlecove-try 'a,b,c' ',' 2    piece 2, the field left alone
//
// TEXT and SEPARATOR take the escapes \\ \" \n \r \t \0 and \xHH; output
// shows every byte outside printable ASCII as \xHH and escapes \ and ", so
// it pastes back as input.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "entry.h"
#include "simhost.h"

namespace {

const char *const kUsage = kCanLoadDll ? "usage: brantlecove-try [--dll PATH] TEXT SEPARATOR [PIECE]\n"
                                       : "usage: brantlecove-try TEXT SEPARATOR [PIECE]\n";

const char kHelp[] =
    "Runs brantlecove on a simulated host whose one field holds TEXT.\n"
    "Without PIECE: next-piece calls, each printing the piece and what the field\n"
    "holds after it, until the field is empty or a call leaves it unchanged.\n"
    "With PIECE: one call for that piece; the field is left alone.\n"
    "\n"
    "TEXT and SEPARATOR take \\\\ \\\" \\n \\r \\t \\0 and \\xHH; write exact bytes as \\xHH.\n"
    "The host passes at most 23 bytes of SEPARATOR, and only up to its first NUL.\n"
    "PIECE is a decimal number, signed or fractional, or nan or inf.\n";

const char kHelpDll[] = "--dll PATH runs the export of that DLL instead of the linked-in function.\n";

enum { SepMax = 23 };

std::string Quoted(const std::string &bytes) {
  std::string quoted(1, '"');
  quoted.append(SimEscape(bytes)).push_back('"');
  return quoted;
}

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
    *error = std::string(name).append(": bad escape ").append(Quoted(shown)).append(" at byte ").append(std::to_string(at));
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

// What the host will hand the function of a separator, when it differs.
void NoteSeparator(const std::string &sep) {
  std::string seen = sep.substr(0, sep.find('\0'));
  const char *why = seen.size() < sep.size() ? "SEPARATOR only up to its first NUL" : nullptr;
  if (seen.size() > SepMax) {
    seen.resize(SepMax);
    why = "at most 23 bytes of SEPARATOR";
  }
  if (why != nullptr)
    std::fprintf(stderr, "brantlecove-try: note: the host passes %s, so the function sees %s\n", why,
                 Quoted(seen).c_str());
}

std::string Outcome(const SimHost &host) {
  if (host.result == SimResult::Piece) return std::string("piece ").append(Quoted(host.piece));
  if (host.result == SimResult::Empty) return "empty result";
  return "no result";
}

// False when the host saw the protocol broken.
bool Report(const SimHost &host) {
  for (const std::string &fault : host.faults) std::fprintf(stderr, "host: %s\n", fault.c_str());
  return host.faults.empty();
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args = Utf8Args(argc, argv);
  if (!args.empty() && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    if (kCanLoadDll) std::fputs(kHelpDll, stdout);
    return 0;
  }
  std::string dll;
  if (kCanLoadDll && args.size() > 1 && args[0] == "--dll") {
    dll = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2 && args.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::string text, sep, error;
  if (!Unescape("TEXT", args[0], &text, &error) || !Unescape("SEPARATOR", args[1], &sep, &error)) return Refuse(error);
  double piece = 0.0;
  size_t bad = 0;
  if (args.size() == 3 && !ParsePiece(args[2], &piece, &bad))
    return Refuse(std::string("PIECE: bad number ").append(Quoted(args[2])).append(" at byte ").append(std::to_string(bad)));
  NoteSeparator(sep);

  BrantlecoveEntry entry = LinkedEntry();
  if constexpr (kCanLoadDll) {
    if (!dll.empty()) entry = DllEntry(dll.c_str());
  }
  if (entry == nullptr) return 1;

  SimHost host = args.size() == 3 ? SimHostFor(text, sep, piece) : SimHostFor(text, sep);
  if (args.size() == 3) {
    SimHostRun(host, entry);
    std::printf("%s\n", Outcome(host).c_str());
    return Report(host) ? 0 : 1;
  }

  // Each call must shrink the field; stop if one does not, rather than spin.
  std::string &field = host.fields[0].value;
  for (std::string before = field;; before = field) {
    SimHostRun(host, entry);
    std::printf("%-24s field %s\n", Outcome(host).c_str(), Quoted(field).c_str());
    if (!Report(host)) return 1;
    if (field.empty() || field == before) return 0;
  }
}

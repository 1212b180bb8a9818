// brantlecove-try: runs the split function on a simulated host, so it can be
// tried without Omnis.
//
//   brantlecove-try 'a,b,c' ','      next-piece calls until the field is empty
//   brantlecove-try 'a,b,c' ',' 2    piece 2, the field left alone
//
// TEXT and SEPARATOR take the escapes \\ \n \r \t \0 and \xHH; output
// escapes every byte outside printable ASCII as \xHH.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "entry.h"
#include "simhost.h"

namespace {

const char *const kUsage = kCanLoadDll ? "usage: brantlecove-try [--dll PATH] TEXT SEPARATOR [PIECE]\n"
                                         : "usage: brantlecove-try TEXT SEPARATOR [PIECE]\n";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// False on a malformed escape.
bool Unescape(const char *arg, std::string *out) {
  for (const char *p = arg; *p != '\0'; ++p) {
    if (*p != '\\') {
      *out += *p;
      continue;
    }
    switch (*++p) {
      case '\\': *out += '\\'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case '0': *out += '\0'; break;
      case 'x': {
        int hi = HexDigit(p[1]);
        int lo = hi < 0 ? -1 : HexDigit(p[2]);
        if (lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        p += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::string Quoted(const std::string &bytes) {
  std::string quoted(1, '"');
  quoted.append(SimEscape(bytes)).push_back('"');
  return quoted;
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

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  int first = 1;
  const char *dll = nullptr;
  if (kCanLoadDll && argc > 2 && std::strcmp(argv[1], "--dll") == 0) {
    dll = argv[2];
    first = 3;
  }
  int given = argc - first;
  if (given != 2 && given != 3) return Usage();

  std::string text, sep;
  if (!Unescape(argv[first], &text) || !Unescape(argv[first + 1], &sep)) return Usage();
  double piece = 0.0;
  if (given == 3) {
    char *end = nullptr;
    piece = std::strtod(argv[first + 2], &end);
    if (end == argv[first + 2] || *end != '\0') return Usage();
  }

  BrantlecoveEntry entry = LinkedEntry();
  if constexpr (kCanLoadDll) {
    if (dll != nullptr) entry = DllEntry(dll);
  }
  if (entry == nullptr) return 1;

  SimHost host = given == 3 ? SimHostFor(text, sep, piece) : SimHostFor(text, sep);
  if (given == 3) {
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

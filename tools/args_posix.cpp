/*
 * Arguments, paths and streams are bytes already on POSIX, so they pass through unconverted.
 */
#include <unistd.h>

#include "args.h"

#include <sys/stat.h>

std::vector<std::string> Utf8Args(int argc, char **argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::FILE *OpenForReading(const std::string &path) { return std::fopen(path.c_str(), "rb"); }

long long RegularFileSize(std::FILE *file) {
  struct stat st;
  // A failed fstat gives -1 too, as for a length not known.
  return fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
}

void StdinAsBytes() {}

void StdoutAsBytes() {}

bool IsTerminal(std::FILE *stream) { return isatty(fileno(stream)) != 0; }

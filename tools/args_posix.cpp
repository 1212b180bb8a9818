#include <unistd.h>

#include "args.h"

std::vector<std::string> Utf8Args(int argc, char **argv) { return std::vector<std::string>(argv + 1, argv + argc); }

std::FILE *OpenForReading(const std::string &path) { return std::fopen(path.c_str(), "rb"); }

void StdinAsBytes() {}

void StdoutAsBytes() {}

bool IsTerminal(std::FILE *stream) { return isatty(fileno(stream)) != 0; }

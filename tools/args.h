// The command line as UTF-8 bytes, the same on every platform: on Windows
// the wide command line is converted, instead of taking the ANSI code
// page's guess.
#ifndef BRANTLECOVE_TOOLS_ARGS_H
#define BRANTLECOVE_TOOLS_ARGS_H

#include <string>
#include <vector>

// The arguments after the program's name.
std::vector<std::string> Utf8Args(int argc, char **argv);

#endif

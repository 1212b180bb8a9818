#include "args.h"

std::vector<std::string> Utf8Args(int argc, char **argv) { return std::vector<std::string>(argv + 1, argv + argc); }

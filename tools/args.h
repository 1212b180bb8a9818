// The command line as UTF-8 bytes, the same on every platform: on Windows
// the wide command line is converted, instead of taking the ANSI code
// page's guess. Files and standard input are read as bytes.
#ifndef BRANTLECOVE_TOOLS_ARGS_H
#define BRANTLECOVE_TOOLS_ARGS_H

#include <cstdio>
#include <string>
#include <vector>

// The arguments after the program's name.
std::vector<std::string> Utf8Args(int argc, char **argv);

// Opens the file at a UTF-8 path for reading bytes; null, with errno set,
// when it cannot be.
std::FILE *OpenForReading(const std::string &path);

// The size of the open file when it is a regular one; -1 for a pipe, a
// device or anything else whose length is known only once it is read.
long long RegularFileSize(std::FILE *file);

// Standard input from now on gives its bytes as they are (Windows would
// otherwise turn CR LF into LF and stop at Ctrl-Z).
void StdinAsBytes();

// Standard output from now on writes its bytes as they are (Windows would
// otherwise write LF as CR LF).
void StdoutAsBytes();

// Whether the stream is a terminal, where progress can be redrawn.
bool IsTerminal(std::FILE *stream);

#endif

/*
 * Carries arguments and paths between Windows' UTF-16 and the tool's UTF-8, and sets the standard
 * streams to binary.
 */
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <shellapi.h>

#include "args.h"
#include "widepath.h"

std::vector<std::string> Utf8Args(int, char **) {
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide != nullptr && i < count; ++i) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // The count includes the NUL: "ab" gives 3, resized to 2 below. A failed conversion's 0
    // becomes 1, so that resize cannot wrap below zero.
    std::string arg(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
    arg.resize(arg.size() - 1);  // the NUL the conversion counts
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
}

std::FILE *OpenForReading(const std::string &path) {
  const std::wstring wide = WidePath(path.c_str());
  if (wide.empty()) {
    // _wfopen is not reached here, so errno is set by hand for the caller's message.
    errno = path.empty() ? ENOENT : EILSEQ;
    return nullptr;
  }
  return _wfopen(wide.c_str(), L"rb");
}

long long RegularFileSize(std::FILE *file) {
  struct _stati64 st;
  return _fstati64(_fileno(file), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG ? static_cast<long long>(st.st_size)
                                                                                  : -1;
}

void StdinAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

void StdoutAsBytes() {
  // Output already buffered goes out under the old mode before the switch.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool IsTerminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }

/*
 * Converts a path in two calls, one to measure and one to fill, and answers malformed UTF-8 with
 * an empty string.
 */
#include "widepath.h"

#include <windows.h>

std::wstring WidePath(const char *utf8) {
  const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (chars <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), chars);
  wide.resize(static_cast<size_t>(chars - 1));  // the NUL the conversion counts
  return wide;
}

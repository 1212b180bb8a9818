/*
 * A vectored handler prints the code, address and last context of a floating-point exception, then
 * ends the process with status 3.
 */
#include "fptrap.h"

#include <windows.h>

#include <cstdio>

namespace {

const char *context = "";

bool IsFloatingPoint(DWORD code) {
  switch (code) {
    case EXCEPTION_FLT_DENORMAL_OPERAND: case EXCEPTION_FLT_DIVIDE_BY_ZERO: case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION: case EXCEPTION_FLT_OVERFLOW: case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW: case 0xC00002B4: case 0xC00002B5:  // multiple faults, multiple traps
      return true;
    default:
      return false;
  }
}

LONG CALLBACK OnException(EXCEPTION_POINTERS *info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  // Other exceptions go on to the handlers that would normally see them.
  if (!IsFloatingPoint(code)) return EXCEPTION_CONTINUE_SEARCH;
  std::fprintf(stderr, "exception 0x%08lX at %p during: %s\n", code, info->ExceptionRecord->ExceptionAddress,
               context);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void ReportFpTraps() {
  // The static's initialiser runs once, so repeated calls add no second handler. The 1 puts it
  // first in line.
  static PVOID installed = AddVectoredExceptionHandler(1, OnException);
  (void)installed;
}

void SetFpTrapContext(const char *text) { context = text; }

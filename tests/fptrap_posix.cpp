/*
 * Reports the last context set when SIGFPE arrives, then exits with status 3.
 */
#include "fptrap.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

const char *context = "";

void Write(const char *text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void OnFpe(int) {
  Write("SIGFPE (floating-point exception) during: ");
  Write(context);
  Write("\n");
  // Returning from the handler would run the faulting instruction again.
  _exit(3);
}

}  // namespace

void ReportFpTraps() {
  struct sigaction action {};
  action.sa_handler = OnFpe;
  sigaction(SIGFPE, &action, nullptr);
}

void SetFpTrapContext(const char *text) { context = text; }

// A floating-point exception raised inside a test would end the process
// with no word on the state that caused it; this names it first.
#ifndef BRANTLECOVE_TESTS_FPTRAP_H
#define BRANTLECOVE_TESTS_FPTRAP_H

// Installs the reporter once; what is printed is the last context set.
void ReportFpTraps();
void SetFpTrapContext(const char *context);

#endif

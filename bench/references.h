// Reference searches for the adversarial table, their scans written plainly
// from the published algorithms so that they stand apart from the
// library's own (the critical factorisation is the library's):
// Two-Way (Crochemore and Perrin, 1991), and a packed-pair SSE2 filter on
// the library's two filter bytes whose every candidate Two-Way verifies,
// never turned off. Each answers with the leftmost match's offset or -1.
#ifndef BRANTLECOVE_BENCH_REFERENCES_H
#define BRANTLECOVE_BENCH_REFERENCES_H

#include <string>

long RefTwoWay(void *, const std::string &text, const std::string &sep);
long RefPairTwoWay(void *, const std::string &text, const std::string &sep);

#endif

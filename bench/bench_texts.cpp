/*
 * Builds the texts and separators that the search benchmarks run on. MakeText makes a separator of
 * digits, fills the text by class and, except for kNoMatch, has EndWith overwrite the tail with
 * the separator. The generator starts from the same state on each call, so equal arguments give
 * equal bytes.
 */
#include "bench_texts.h"

#include <cstdint>

namespace {

struct Rng {
  uint64_t state = 0x2F1D;
  unsigned Below(unsigned n) {
    // A linear congruential step that wraps modulo 2^64. The shift keeps the top 31 bits, since
    // the low bits of such a generator repeat after short periods. n must not be 0.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state >> 33) % n);
  }
};

std::string Letters(Rng &rng, size_t size) {
  std::string s(size, 'a');
  for (char &c : s) c = static_cast<char>('a' + rng.Below(26));
  return s;
}

// Fields of 3 to 12 letters, ", " or "," between them, CRLF every 6 fields.
std::string Csv(Rng &rng, size_t size) {
  std::string s;
  for (unsigned field = 0; s.size() < size; ++field) {
    s += Letters(rng, 3 + rng.Below(10));
    s += field % 6 == 5 ? "\r\n" : rng.Below(2) ? "," : ", ";
  }
  // The last field can run past size, so the excess is cut off.
  s.resize(size);
  return s;
}

// Puts sep at the very end, replacing the tail.
void EndWith(std::string &text, const std::string &sep) {
  // A text shorter than the separator is left as it is, without a match.
  if (text.size() >= sep.size()) text.replace(text.size() - sep.size(), sep.size(), sep);
}

}  // namespace

const char *TextClassName(TextClass c) {
  switch (c) {
    case kAtEnd: return "at_end";
    case kNoMatch: return "no_match";
    case kCsv: return "csv";
    case kFirstFreq: return "first_byte_every_2nd";
    case kFirstEvery4: return "first_byte_every_4th";
    case kNearMiss: return "near_misses";
    case kPeriodic: return "periodic";
    default: return "?";
  }
}

// Defined by exclusion, so a class added to the enum counts as adversarial unless it is named
// here.
bool IsAdversarial(TextClass c) { return c != kAtEnd && c != kNoMatch && c != kCsv; }

BenchText MakeText(TextClass c, size_t size, size_t sep_len) {
  Rng rng;
  BenchText t;
  // Digits never occur in the letters, so the only match is the one placed.
  for (size_t i = 0; i < sep_len; ++i) t.sep += static_cast<char>('0' + i % 10);
  switch (c) {
    case kAtEnd:
      t.text = Letters(rng, size);
      EndWith(t.text, t.sep);
      break;
    case kNoMatch:
      t.text = Letters(rng, size);
      break;
    case kCsv:
      t.text = Csv(rng, size);
      EndWith(t.text, t.sep);
      break;
    case kFirstFreq:
    case kFirstEvery4:
      t.text = Letters(rng, size);
      for (size_t i = 0; i < size; i += c == kFirstFreq ? 2 : 4) t.text[i] = '0';
      EndWith(t.text, t.sep);
      break;
    case kNearMiss: {
      // For length 4 the text repeats "012x" and ends in "0123". back() needs sep_len to be at
      // least 1, here and in kPeriodic.
      std::string miss = t.sep;
      miss.back() = 'x';
      while (t.text.size() < size) t.text += miss;
      t.text.resize(size);
      EndWith(t.text, t.sep);
      break;
    }
    case kPeriodic:
      t.sep.assign(sep_len, 'a');
      t.sep.back() = 'b';
      t.text.assign(size, 'a');
      EndWith(t.text, t.sep);
      break;
    default:
      break;
  }
  return t;
}

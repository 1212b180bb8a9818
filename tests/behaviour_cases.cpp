/*
 * Builds one table of calls on simulated hosts, each paired with the piece expected, the field
 * left behind and the rule it shows. The small helpers make a host from a text and a separator,
 * then change one thing about it: the bits of the piece number, the reported argument count, or
 * whether the fetch works. Rows() makes the shared strings first and then lists the cases, taking
 * its sizes from SepMax and checking others against XPZeroFillLimit, so a change to either
 * constant reaches the cases. BehaviourCases() keeps the result and lends it out by reference.
 */
#include "behaviour_cases.h"

#include <cstdint>

using namespace std::string_literals;

// A const array at namespace scope is private to its file by default. The extern declarations in
// the included header give these external linkage, so that include has to come before the
// definitions. Rows store plain pointers to them, which stay valid for the whole run.
const char kWorkedExample[] = "## Behaviour";
const char kSearch[] = "The search is not the literal one-start-at-a-time scan.";
const char kWholeNumbers[] = "Piece numbers are taken whole.";
const char kFromTheEnd[] = "Negative piece numbers count from the end.";
const char kNoFpu[] = "Numbers are converted without the FPU.";
const char kSixteenBits[] = "The argument count and the message stay 16-bit.";

namespace {

// Doubles written as bits, so no floating-point load can alter them on the way to the host. With
// the exponent bits all set, the top fraction bit tells the NaNs apart: 0x7FF8... has it set and
// is quiet, 0x7FF0...1 and 0xFFF4... have it clear and are signalling. A zero fraction there is an
// infinity. kJustBelowOne is 1 - 2^-53, the largest double that still truncates to 0.
const uint64_t kQuietNaN = 0x7FF8000000000000, kNegQuietNaN = 0xFFF8000000000000,
               kSignallingNaN = 0x7FF0000000000001, kSignallingNaN2 = 0xFFF4000000000000,
               kInfinity = 0x7FF0000000000000, kNegInfinity = 0xFFF0000000000000, kNegZero = 0x8000000000000000,
               kSmallestDenormal = 1, kJustBelowOne = 0x3FEFFFFFFFFFFFFF;

// Without a third argument the call is in next-piece mode: it takes the first piece and shortens
// the field.
SimHost Next(const std::string &text, const std::string &sep) { return SimHostFor(text, sep); }
// The piece number travels as a double, so fractions and values beyond 32 bits can be put to the
// library as well.
SimHost Piece(const std::string &text, const std::string &sep, double n) { return SimHostFor(text, sep, n); }

// Piece n of 'a,b,c', or the piece number as the bits of its double.
SimHost Abc(double n) { return SimHostFor("a,b,c", ",", n); }
// Starts from the two-argument host and adds the piece number by hand, so that the call is in
// piece-N mode with bits of the caller's choice.
SimHost AbcBits(uint64_t bits) {
  SimHost host = SimHostFor("a,b,c", ",");
  // Pushed as an integer pattern: passing a signalling NaN through a double parameter can turn it
  // into a quiet one, and the row would then test something else.
  host.args.push_back(SimNumberBits(bits));
  return host;
}

// 'a,b,c' with piece 2 and the argument count the host reports.
SimHost CountBits(uint64_t bits) {
  // Piece 2 makes the count's effect visible. Read as 3, the call gives 'b' and leaves 'a,b,c';
  // read as 2, as for a count of 2.9, the piece number is ignored and the call gives 'a' and
  // leaves 'b,c'.
  SimHost host = SimHostFor("a,b,c", ",", 2);
  // Replaces just the reported count. The arguments stay as they were, so the two may disagree.
  host.count_bits = bits;
  return host;
}
// Goes through the bits too, so both kinds of count row share one path. 65539 is 0x10003, whose
// low 16 bits are 3, hence that row expects the same as a count of 3; 2^31 does not fit an int32_t
// and is expected to stop the call at intake.
SimHost Count(double n) { return CountBits(SimNumber(n).number_bits); }

// The call, on a host whose fetch runs short of memory and leaves the
// library's handle empty.
SimHost FetchFails(SimHost host) {
  // The host came by value, so the caller's own is untouched. It must have a field at index 0.
  // Rows built on this expect no result, the field unchanged, and fetched still true, since the
  // call got as far as asking for the field.
  host.fields[0].fetch_fails = true;
  return host;
}

// Digits, then letters, n of them: "0123456789abc..." (cycling after z).
std::string Counting(size_t n) {
  // 36 symbols, so no byte repeats for n up to 36; n = 38 ends in 'z01'. n = 0 gives an empty
  // string.
  const std::string symbols = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += symbols[i % symbols.size()];
  return s;
}

// As long as the host passes, and saying so: "<-- separator of 23 -->".
std::string LongestSep() {
  // The label is built from SepMax so that it stays true if the limit changes. It has no x, y or
  // z, the bytes LongText puts around the separators, so the filler cannot be taken for part of
  // one.
  const std::string says = " separator of " + std::to_string(SepMax) + " ";
  std::string sep(SepMax, '-');
  sep.front() = '<';
  sep.back() = '>';
  // Replaces as many bytes as it inserts, so the length stays SepMax. For a SepMax of 23 the label
  // has 17 bytes and goes in at (23 - 17) / 2 = 3, leaving '<--' before it and '-->' after it. The
  // label must be shorter than SepMax: the subtraction is unsigned and would wrap to a huge
  // position.
  return sep.replace((SepMax - says.size()) / 2, says.size(), says);
}

// Long enough that the SSE2 search runs its full blocks and its tail.
std::string LongText(const std::string &sep) { return std::string(100, 'x') + sep + std::string(37, 'y') + sep + "z"; }

// The rows are filled by position: description, host, result, field afterwards, whether the field
// was fetched, rule. Where fetched is false the number itself was refused, so the row expects no
// result and an untouched field.
std::vector<BehaviourCase> Rows() {
  // Not the same as an empty piece. Piece 2 of 'a,,b' is '', but piece 3 of 'a,b,' is none: a
  // separator at the very end opens no further piece.
  const Outcome none = kEmptyResult;
  // Serves both as the text and as the expected field, since piece-N calls leave the field alone.
  const std::string abc = "a,b,c";
  // Longer than the host passes, and what the host cuts it to.
  const std::string sep_long = Counting(SepMax + 7), sep_cut = sep_long.substr(0, SepMax);
  // These two go into the descriptions, so a failing row names the real sizes.
  const std::string long_len = std::to_string(sep_long.size()), max = std::to_string(SepMax);
  // x100 and y37 must match the runs LongText puts before and between its separators, 100 and 37
  // bytes.
  const std::string x100(100, 'x'), y37(37, 'y'), sep9 = "<-sep-9->", sep_max = LongestSep();
  // 9000 is the smaller of the two 'a' sizes, so the assertion below covers 10000 as well. It does
  // not cover b5000, which is just the rest left behind a 10000-byte piece.
  const std::string a9000(9000, 'a'), b9000(9000, 'b'), a10000(10000, 'a'), b5000(5000, 'b');
  static_assert(9000 > XPZeroFillLimit, "the large pieces are above the zero-fill limit");
  const std::string above_zero_fill = "above " + std::to_string(XPZeroFillLimit) + " bytes";
  // Each round adds 5 bytes, so the loop stops at exactly 4100. The separator 'bbbbbb,' needs six
  // b's in a row and the flood has at most two, so nothing matches inside it. The flood ends in a
  // comma, which puts the first match at start 4100, leaving 'z'.
  std::string flood;
  while (flood.size() < 4100) flood += "bb,b,";
  const char *const worked = kWorkedExample;
  // Texts with a NUL byte carry the s suffix, without which they would end at the first NUL.
  // Matches are taken from the left and do not overlap, even when counting from the end: 'aaaaaaa'
  // at 'aaa' matches at 0 and 3, giving '', '', 'a', so piece -2 is ''. Rows around 2^31 come in
  // pairs on either side of the limit: -2^31 + 0.5 truncates to -2147483647 and is accepted, -2^31
  // is refused.
  return {
      // Next-piece mode: the piece, and the rest left in the field.
      {"next piece of 'a,b,c'", Next(abc, ","), "a", "b,c", true, worked},
      {"next piece of 'b,c'", Next("b,c", ","), "b", "c", true, worked},
      {"next piece of 'c'", Next("c", ","), "c", "", true, worked},
      {"next piece of 'abc'", Next("abc", ","), "abc", "", true, worked},
      {"next piece of ',abc'", Next(",abc", ","), "", "abc", true, worked},
      {"next piece of 'abc,'", Next("abc,", ","), "abc", "", true, worked},
      {"next piece of 'aaa' at 'aa': the leftmost match", Next("aaa", "aa"), "", "a", true, worked},
      {"next piece of 'a::b' at '::'", Next("a::b", "::"), "a", "b", true, worked},
      {"a separator longer than the text", Next("ab", "abc"), "ab", "", true, worked},
      {"a text that ends in the separator's first part", Next("xa", "ab"), "xa", "", true, worked},
      {"case matters", Next("aXbxc", "x"), "aXb", "c", true, worked},
      {"NUL bytes in the text", Next("a\0b,c\0"s, ","), "a\0b"s, "c\0"s, true, worked},
      {"NUL bytes on both sides", Next("\0,\0"s, ","), "\0"s, "\0"s, true, worked},
      {"bytes above 0x7F", Next("\xFF\x80|\xFF"s, "|"), "\xFF\x80"s, "\xFF"s, true, worked},
      {"a " + long_len + "-byte separator, cut to " + max + " by the host", Next("x" + sep_cut + "y", sep_long), "x",
       "y", true, worked},
      {"the " + long_len + " bytes are not searched for", Next("x" + sep_long, sep_long), "x",
       sep_long.substr(SepMax), true, worked},
      {"blocks " + above_zero_fill, Next(a10000 + "," + b5000, ","), a10000, b5000, true, worked},
      {"a field " + above_zero_fill + " with no separator", Next(a10000, ","), a10000, "", true, worked},
      {"next piece of a long field at ','", Next(LongText(","), ","), x100, y37 + ",z", true, worked},
      {"next piece of a long field at CR LF", Next(LongText("\r\n"), "\r\n"), x100, y37 + "\r\nz", true, worked},
      // Its SSE2 filter passes every start of the flood; it once let a
      // second filter pass start a third, without bound.
      {"a flood of filter candidates before the match", Next(flood + "bbbbbb,z", "bbbbbb,"), flood, "z", true,
       kSearch},

      // Piece-N mode: the field is left alone.
      {"piece 1 of 'a,b,c'", Abc(1), "a", abc, true, worked},
      {"piece 2 of 'a,b,c'", Abc(2), "b", abc, true, worked},
      {"piece 3 of 'a,b,c'", Abc(3), "c", abc, true, worked},
      {"piece 4 of 'a,b,c'", Abc(4), none, abc, true, worked},
      {"piece 2 of 'a,,b'", Piece("a,,b", ",", 2), "", "a,,b", true, worked},
      {"piece 3 of 'a,b,'", Piece("a,b,", ",", 3), none, "a,b,", true, worked},
      {"piece 1 of 'abc'", Piece("abc", ",", 1), "abc", "abc", true, worked},
      {"piece 2 of 'abc'", Piece("abc", ",", 2), none, "abc", true, worked},
      {"piece 2 of 'a::b::c'", Piece("a::b::c", "::", 2), "b", "a::b::c", true, worked},
      {"occurrences never overlap", Piece("aaaa", "aa", 2), "", "aaaa", true, worked},
      {"piece 3 of 'aaaa' at 'aa'", Piece("aaaa", "aa", 3), none, "aaaa", true, worked},
      {"piece 3 of 'aaaaa' at 'aa'", Piece("aaaaa", "aa", 3), "a", "aaaaa", true, worked},
      {"piece 2 with NUL bytes", Piece("\0,\0\0"s, ",", 2), "\0\0"s, "\0,\0\0"s, true, worked},
      {"piece 1, a separator longer than the text", Piece("ab", "abc", 1), "ab", "ab", true, worked},
      {"piece 2, a separator cut to " + max, Piece("x" + sep_cut + "y", sep_long, 2), "y", "x" + sep_cut + "y", true,
       worked},
      {"piece 2 of two large pieces", Piece(a9000 + "," + b9000, ",", 2), b9000, a9000 + "," + b9000, true, worked},
      {"piece 1 of two large pieces", Piece(a9000 + "," + b9000, ",", 1), a9000, a9000 + "," + b9000, true, worked},
      {"piece 2 of a long field, 9-byte separator", Piece(LongText(sep9), sep9, 2), y37, LongText(sep9), true,
       worked},

      // A failed fetch: the host said the field is not empty, then left the
      // library's handle empty. Taken as a piece of length 0, next-piece
      // mode once emptied the field, losing it.
      {"next piece, the fetch fails", FetchFails(Next(abc, ",")), none, abc, true, worked},
      {"next piece of ',abc', the fetch fails", FetchFails(Next(",abc", ",")), none, ",abc", true, worked},
      {"piece 1, the fetch fails", FetchFails(Abc(1)), none, abc, true, worked},
      {"piece -1, the fetch fails", FetchFails(Abc(-1)), none, abc, true, worked},

      // Piece numbers: truncated toward zero, taken whole.
      {"piece 1.9", Abc(1.9), "a", abc, true, kWholeNumbers},
      {"piece 2.5", Abc(2.5), "b", abc, true, kWholeNumbers},
      {"piece 2.999", Abc(2.999), "b", abc, true, kWholeNumbers},
      {"piece 65537", Abc(65537), none, abc, true, kWholeNumbers},
      // A 16-bit counter would take 65539 as 3 ('a') and 65535 as -1.
      {"piece 65539 of 'aaaaa' at 'aa'", Piece("aaaaa", "aa", 65539), none, "aaaaa", true, kWholeNumbers},
      {"piece 65535 of 'aaaaa' at 'aa'", Piece("aaaaa", "aa", 65535), none, "aaaaa", true, kWholeNumbers},
      {"piece 32769 of 'aaaaa' at 'aa'", Piece("aaaaa", "aa", 32769), none, "aaaaa", true, kWholeNumbers},
      {"piece 2^31 - 1", Abc(2147483647.0), none, abc, true, kWholeNumbers},
      {"piece 2^31 - 0.5", Abc(2147483647.5), none, abc, true, kWholeNumbers},
      {"piece 0", Abc(0), none, abc, false, kWholeNumbers},
      {"piece -0.5", Abc(-0.5), none, abc, false, kWholeNumbers},
      {"piece 0.99999999999999989", AbcBits(kJustBelowOne), none, abc, false, kWholeNumbers},
      {"piece -2^31", Abc(-2147483648.0), none, abc, false, kWholeNumbers},
      {"piece -2^31 - 0.5", Abc(-2147483648.5), none, abc, false, kWholeNumbers},
      {"piece -2^31 - 1", Abc(-2147483649.0), none, abc, false, kWholeNumbers},
      {"piece 2^31", Abc(2147483648.0), none, abc, false, kWholeNumbers},
      {"piece 1e300", Abc(1e300), none, abc, false, kWholeNumbers},
      {"piece -1e300", Abc(-1e300), none, abc, false, kWholeNumbers},

      // Negative piece numbers.
      {"piece -1 of 'a,b,c'", Abc(-1), "c", abc, true, kFromTheEnd},
      {"piece -2 of 'a,b,c'", Abc(-2), "b", abc, true, kFromTheEnd},
      {"piece -3 of 'a,b,c'", Abc(-3), "a", abc, true, kFromTheEnd},
      {"piece -4 of 'a,b,c'", Abc(-4), none, abc, true, kFromTheEnd},
      {"piece -1 of 'a,b,'", Piece("a,b,", ",", -1), none, "a,b,", true, kFromTheEnd},
      {"piece -2 of 'a,,b'", Piece("a,,b", ",", -2), "", "a,,b", true, kFromTheEnd},
      {"piece -1 of 'abc'", Piece("abc", ",", -1), "abc", "abc", true, kFromTheEnd},
      {"piece -1.5", Abc(-1.5), "c", abc, true, kFromTheEnd},
      {"piece -1.9", Abc(-1.9), "c", abc, true, kFromTheEnd},
      {"piece -2.5", Abc(-2.5), "b", abc, true, kFromTheEnd},
      {"piece -2^31 + 1", Abc(-2147483647.0), none, abc, true, kFromTheEnd},
      {"piece -2^31 + 0.5", Abc(-2147483647.5), none, abc, true, kFromTheEnd},
      // Counted between non-overlapping matches, as the positive numbers are:
      // 'aaaaa' at 'aa' is '', '', 'a'.
      {"piece -1 of 'aaaaa' at 'aa'", Piece("aaaaa", "aa", -1), "a", "aaaaa", true, kFromTheEnd},
      {"piece -2 of 'aaaaa' at 'aa'", Piece("aaaaa", "aa", -2), "", "aaaaa", true, kFromTheEnd},
      {"piece -3 of 'aaaaa' at 'aa'", Piece("aaaaa", "aa", -3), "", "aaaaa", true, kFromTheEnd},
      {"piece -4 of 'aaaaa' at 'aa'", Piece("aaaaa", "aa", -4), none, "aaaaa", true, kFromTheEnd},
      {"piece -1 of 'aaaa' at 'aa'", Piece("aaaa", "aa", -1), none, "aaaa", true, kFromTheEnd},
      {"piece -2 of 'aaaaaaa' at 'aaa'", Piece("aaaaaaa", "aaa", -2), "", "aaaaaaa", true, kFromTheEnd},
      {"piece -1 of a long field, " + max + "-byte separator", Piece(LongText(sep_max), sep_max, -1), "z",
       LongText(sep_max), true, kFromTheEnd},

      // Numbers the FPU would trap on or flag.
      {"piece -0", AbcBits(kNegZero), none, abc, false, kNoFpu},
      {"piece 5e-324", AbcBits(kSmallestDenormal), none, abc, false, kNoFpu},
      {"piece +infinity", AbcBits(kInfinity), none, abc, false, kNoFpu},
      {"piece -infinity", AbcBits(kNegInfinity), none, abc, false, kNoFpu},
      {"piece quiet NaN", AbcBits(kQuietNaN), none, abc, false, kNoFpu},
      {"piece negative quiet NaN", AbcBits(kNegQuietNaN), none, abc, false, kNoFpu},
      {"piece signalling NaN", AbcBits(kSignallingNaN), none, abc, false, kNoFpu},
      {"piece negative signalling NaN", AbcBits(kSignallingNaN2), none, abc, false, kNoFpu},
      {"count -0", CountBits(kNegZero), none, abc, false, kNoFpu},
      {"count quiet NaN", CountBits(kQuietNaN), none, abc, false, kNoFpu},
      {"count signalling NaN", CountBits(kSignallingNaN), none, abc, false, kNoFpu},
      {"count +infinity", CountBits(kInfinity), none, abc, false, kNoFpu},
      {"count 2^31", Count(2147483648.0), none, abc, false, kNoFpu},

      // The argument count, 16 bits of a number.
      {"count 3", Count(3), "b", abc, true, kSixteenBits},
      {"count 2.9", Count(2.9), "a", "b,c", true, kSixteenBits},
      {"count 3.99", Count(3.99), "b", abc, true, kSixteenBits},
      {"count 65539", Count(65539), "b", abc, true, kSixteenBits},
  };
}

}  // namespace

// The reference stays good until the program ends. The table is const and shared between callers,
// so a test that wants to alter a host must copy it first.
const std::vector<BehaviourCase> &BehaviourCases() {
  // A function-local static is built at the first call, not at start-up, so the table does not
  // depend on the order in which the files' globals are initialised.
  static const std::vector<BehaviourCase> rows = Rows();
  return rows;
}

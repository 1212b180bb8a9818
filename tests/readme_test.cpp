// The user texts against the library: README.md and the zip's README.txt.
// The README's Behaviour table is read by a strict grammar: a row it cannot
// read fails the test with the row named, so the table can never say what
// the library does not do. Every row runs on the simulated host, and every
// row's try-tool command runs, as written, through the shell and the native
// tool. The behaviour table's rules are the README's, word for word. In
// both texts, every example in the host's language whose result is given
// runs, every try-tool command shown runs with its output compared, every
// limit is the constant it names, and the call form is the DLL's own.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "behaviour_cases.h"
#include "brantlecove.h"
#include "harness.h"
#include "kXPUtil.h"

namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Readme, StatesEveryRuleOfTheBehaviourTable) {
  const std::string readme = ReadFile(BRANTLECOVE_README);
  ASSERT_FALSE(readme.empty()) << "cannot read " << BRANTLECOVE_README;
  std::set<std::string> rules;
  for (const BehaviourCase &row : BehaviourCases()) rules.insert(row.rule);
  for (const std::string &rule : rules) EXPECT_NE(readme.find(rule), std::string::npos) << rule;
}

const char kHeader[] = "| Call | Result | Field afterwards | In the try tool |";
const char kRule[] = "|---|---|---|---|";
const char kTool[] = "brantlecove-try";
const char kNotInTool[] = "(the host's side)";

// What one call of a row must give: the piece, or the empty result; and the
// field afterwards.
struct Want {
  Outcome result;
  std::string field;
};

// One row of the table, as read.
struct Row {
  std::string where;  // "README.md:LINE: | ... |"
  std::vector<std::string> cells;
  std::vector<SimHost> calls;
  std::vector<std::string> call_names;
  std::vector<Want> wants;
  std::string tool;  // the try-tool command as written; empty for the host's side
  bool host_side = false;  // calls only a host can make
};

// The cells of a table line, or false when it is not | a | b | ... |.
bool Cells(const std::string &line, std::vector<std::string> *cells) {
  if (line.size() < 2 || line.front() != '|' || line.back() != '|') return false;
  std::istringstream parts(line.substr(1, line.size() - 2));
  for (std::string cell; std::getline(parts, cell, '|');) {
    if (cell.size() < 2 || cell.front() != ' ' || cell.back() != ' ') return false;
    cells->push_back(cell.substr(1, cell.size() - 2));
  }
  return true;
}

// A text between single quotes at the front of *rest, taken off it. The
// text may hold any printable ASCII but the quote and the backslash, so that
// it pastes into a shell's single quotes and the tool takes it as it stands.
bool TakeQuoted(std::string *rest, std::string *text) {
  if (rest->empty() || (*rest)[0] != '\'') return false;
  size_t end = rest->find('\'', 1);
  if (end == std::string::npos) return false;
  *text = rest->substr(1, end - 1);
  if (text->find('\\') != std::string::npos) return false;
  rest->erase(0, end + 1);
  return true;
}

bool TakeWord(std::string *rest, const std::string &word) {
  if (rest->compare(0, word.size(), word) != 0) return false;
  rest->erase(0, word.size());
  return true;
}

// A piece number as the tool takes it: [-]digits[.digits].
bool TakeNumber(std::string *rest, std::string *number) {
  size_t n = (*rest)[0] == '-' ? 1 : 0, digits = 0;
  for (; n < rest->size() && ((*rest)[n] >= '0' && (*rest)[n] <= '9'); ++n) ++digits;
  if (n < rest->size() && (*rest)[n] == '.')
    for (++n; n < rest->size() && ((*rest)[n] >= '0' && (*rest)[n] <= '9'); ++n) ++digits;
  if (digits == 0) return false;
  *number = rest->substr(0, n);
  rest->erase(0, n);
  return true;
}

// The host-side calls the README names in words; their field is 'a,b,c'
// at ','.
const std::map<std::string, std::vector<std::function<void(SimHost &)>>> &HostPhrases() {
  static const auto args = [](size_t n) {
    return [n](SimHost &h) {
      h.args = {SimText("f"), SimText(","), SimNumber(1), SimNumber(1)};
      h.args.resize(n);
    };
  };
  static const std::map<std::string, std::vector<std::function<void(SimHost &)>>> phrases = {
      {"one or four arguments", {args(1), args(4)}},
      {"an empty name", {[](SimHost &h) { h.args[0] = SimText(""); }}},
      {"an unknown field", {[](SimHost &h) { h.args[0] = SimText("g"); }}},
      {"the host hands over the field with a length word that is negative or runs past its block",
       {[](SimHost &h) { h.fields[0].len_word = -1; }, [](SimHost &h) { h.fields[0].len_word = 6; }}},
      {"or in a block of under 4 bytes",
       {[](SimHost &h) { h.fields[0].block_size = 2; }, [](SimHost &h) { h.fields[0].block_size = 3; }}},
      {"or its fetch fails and leaves the block empty", {[](SimHost &h) { h.fields[0].fetch_fails = true; }}},
  };
  return phrases;
}

// The call cell: "next-piece on T[, then on T]... [at S]", "piece N of T
// [at S]" with T 'text' (or "an empty field" for next-piece), or host-side
// phrases joined by ", ". Fills the calls and, for the tool, the text, the
// separator and the number; false with *error on anything else.
bool ReadCall(const std::string &cell, Row *row, std::string *text, std::string *sep, std::string *number,
              std::string *error) {
  std::string rest = cell;
  std::vector<std::string> texts;
  *sep = ",";
  number->clear();
  if (TakeWord(&rest, "next-piece on ")) {
    do {
      std::string t;
      if (!TakeWord(&rest, "an empty field") && !TakeQuoted(&rest, &t)) {
        *error = "next-piece on what? (a 'text' without ' or \\, or \"an empty field\")";
        return false;
      }
      texts.push_back(t);
    } while (TakeWord(&rest, ", then on "));
  } else if (TakeWord(&rest, "piece ")) {
    std::string t;
    if (!TakeNumber(&rest, number) || !TakeWord(&rest, " of ") || !TakeQuoted(&rest, &t)) {
      *error = "not \"piece N of 'text'\" with N written as -digits.digits";
      return false;
    }
    texts.push_back(t);
  } else {
    row->host_side = true;
    const auto &phrases = HostPhrases();
    std::string phrase;
    std::istringstream items(cell);
    while (std::getline(items, phrase, ',')) {
      if (!row->calls.empty() && !TakeWord(&phrase, " ")) phrase = "?";
      auto known = phrases.find(phrase);
      if (known == phrases.end()) {
        *error = "a call of no known form: \"" + phrase + "\"";
        return false;
      }
      for (const auto &shape : known->second) {
        row->calls.push_back(SimHostFor("a,b,c", ","));
        row->call_names.push_back(phrase);
        shape(row->calls.back());
      }
    }
    return true;
  }
  if (TakeWord(&rest, " at ") && !TakeQuoted(&rest, sep)) {
    *error = "at what? (a 'separator' without ' or \\)";
    return false;
  }
  if (!rest.empty()) {
    *error = "not understood: \"" + rest + "\"";
    return false;
  }
  *text = texts[0];
  for (const std::string &t : texts) {
    if (number->empty()) row->calls.push_back(SimHostFor(t, *sep));
    else row->calls.push_back(SimHostFor(t, *sep, std::strtod(number->c_str(), nullptr)));
    row->call_names.push_back(cell);
  }
  return true;
}

// A result or field cell: items joined by ", then ", each one of the forms
// given, optionally followed by " (a note)".
bool ReadItems(const std::string &cell, std::vector<std::string> *items) {
  std::string rest = cell;
  for (size_t at; (at = rest.find(", then ")) != std::string::npos; rest.erase(0, at + 7))
    items->push_back(rest.substr(0, at));
  items->push_back(rest);
  for (std::string &item : *items) {
    size_t note = item.find(" (");
    if (note != std::string::npos) {
      if (item.back() != ')') return false;
      item.erase(note);
    }
  }
  return true;
}

// The tool's cell: `brantlecove-try 'TEXT' 'SEPARATOR' [N]`, which must
// say what the call cell says.
bool ReadTool(const std::string &cell, const std::string &text, const std::string &sep, const std::string &number,
              std::string *tool, std::string *error) {
  std::string rest = cell, t, s, n;
  if (!TakeWord(&rest, "`") || rest.empty() || rest.back() != '`') {
    *error = "the try-tool cell is not `brantlecove-try ...` nor " + std::string(kNotInTool);
    return false;
  }
  rest.pop_back();
  *tool = rest;
  if (!TakeWord(&rest, kTool + std::string(" ")) || !TakeQuoted(&rest, &t) || !TakeWord(&rest, " ") ||
      !TakeQuoted(&rest, &s) || (TakeWord(&rest, " ") && !TakeNumber(&rest, &n)) || !rest.empty()) {
    *error = "the try-tool command is not brantlecove-try 'TEXT' 'SEPARATOR' [N]";
    return false;
  }
  if (t != text || s != sep || n != number) {
    *error = "the try-tool command is not the row's call";
    return false;
  }
  return true;
}

// Reads one row; false with *error when any part of it is not understood.
bool ReadRow(const std::vector<std::string> &cells, Row *row, std::string *error) {
  for (const std::string &cell : cells)
    for (unsigned char c : cell)
      if (c < 0x20 || c > 0x7E) {
        *error = "a byte outside printable ASCII, which a reader cannot paste as it looks";
        return false;
      }
  if (cells.size() != 4) {
    *error = std::to_string(cells.size()) + " cells, not 4";
    return false;
  }
  std::string text, sep, number;
  if (!ReadCall(cells[0], row, &text, &sep, &number, error)) return false;
  std::vector<std::string> results, fields;
  if (!ReadItems(cells[1], &results) || !ReadItems(cells[2], &fields)) {
    *error = "a note in a result or field cell that is not at its end, in ( )";
    return false;
  }
  const size_t n = row->calls.size();
  if (results.size() == 1) results.assign(n, results[0]);
  if (fields.size() == 1) fields.assign(n, fields[0]);
  if (results.size() != n || fields.size() != n) {
    *error = "not one result and one field for each of its " + std::to_string(n) + " calls";
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    Want want;
    std::string rest = results[i], piece;
    if (rest == "empty result") want.result = kEmptyResult;
    else if (rest == "piece of length 0") want.result = std::string();
    else if (TakeQuoted(&rest, &piece) && rest.empty()) want.result = piece;
    else {
      *error = "result \"" + results[i] + "\" is not 'text', piece of length 0 or empty result";
      return false;
    }
    rest = fields[i];
    if (rest == "unchanged") want.field = row->calls[i].fields[0].value;
    else if (rest == "empty") want.field.clear();
    else if (!TakeQuoted(&rest, &want.field) || !rest.empty()) {
      *error = "field \"" + fields[i] + "\" is not 'text', empty or unchanged";
      return false;
    }
    // A chain of next-piece calls is one run of the tool: each call starts
    // on what the one before left.
    if (i > 0 && cells[0].find(", then on ") != std::string::npos &&
        row->calls[i].fields[0].value != row->wants[i - 1].field) {
      *error = "a call that does not start on what the one before left";
      return false;
    }
    row->wants.push_back(want);
  }
  if (cells[3] == kNotInTool) {
    if (!row->host_side) {
      *error = "a call the tool can make, with no try-tool command";
      return false;
    }
    return true;
  }
  if (row->host_side) {
    *error = "a call on the host's side, which the tool cannot make: write " + std::string(kNotInTool);
    return false;
  }
  return ReadTool(cells[3], text, sep, number, &row->tool, error);
}

// The rows of the table under "## Behaviour"; a line it cannot read fails
// the test, naming the line.
std::vector<Row> BehaviourRows(const std::string &readme) {
  std::vector<Row> rows;
  size_t at = readme.find("\n## Behaviour\n");
  if (at == std::string::npos) {
    ADD_FAILURE() << BRANTLECOVE_README << ": no \"## Behaviour\" section";
    return rows;
  }
  int line_no = 1 + static_cast<int>(std::count(readme.begin(), readme.begin() + at + 1, '\n'));
  std::istringstream lines(readme.substr(at + 1));
  std::string line;
  int table_line = 0;  // 1 the header, 2 the rule, 3 on the rows
  for (; std::getline(lines, line); ++line_no) {
    if (line.rfind("|", 0) != 0) {
      if (table_line > 0) break;
      if (line.rfind("## ", 0) == 0 && line != "## Behaviour") break;
      continue;
    }
    const std::string where = "README.md:" + std::to_string(line_no) + ": " + line;
    ++table_line;
    if (table_line == 1) {
      if (line != kHeader) ADD_FAILURE() << where << "\n  the header is not " << kHeader;
      continue;
    }
    if (table_line == 2) {
      if (line != kRule) ADD_FAILURE() << where << "\n  the rule under the header is not " << kRule;
      continue;
    }
    Row row;
    row.where = where;
    std::string error;
    if (!Cells(line, &row.cells)) error = "not a row of the form | a | b | c | d |";
    else ReadRow(row.cells, &row, &error);
    if (!error.empty()) ADD_FAILURE() << where << "\n  row not understood: " << error;
    else rows.push_back(row);
  }
  if (table_line < 3) ADD_FAILURE() << BRANTLECOVE_README << ": no behaviour table under \"## Behaviour\"";
  return rows;
}

TEST(Readme, EveryRowOfItsBehaviourTableHolds) {
  std::vector<Row> rows = BehaviourRows(ReadFile(BRANTLECOVE_README));
  int calls_run = 0;
  for (Row &row : rows) {
    SCOPED_TRACE(row.where);
    for (size_t i = 0; i < row.calls.size(); ++i) {
      SCOPED_TRACE(row.call_names[i]);
      SimHost &host = row.calls[i];
      RunChecked(host);
      EXPECT_EQ(Show(OutcomeOf(host)), Show(row.wants[i].result));
      EXPECT_EQ(host.fields[0].value, row.wants[i].field);
      ++calls_run;
    }
  }
  std::printf("README: %zu rows of the Behaviour table, %d calls\n", rows.size(), calls_run);
}

// The lines the tool prints for a row: one for a piece-N call, one for each
// next-piece call, with the field after it.
std::string ToolLine(const Row &row, size_t i) {
  const Want &want = row.wants[i];
  std::string line = want.result ? "piece " + SimQuoted(*want.result) : "empty result";
  if (row.calls[i].args.size() == 3) return line;
  line.resize(std::max<size_t>(line.size() + 1, 25), ' ');
  return line + "field " + SimQuoted(want.field);
}

// Each row's command, pasted into the shell as it stands with only the
// tool's name made its path: its first lines are the row's calls.
TEST(Readme, EveryTryToolCommandOfItsBehaviourTablePastesAsWritten) {
  const std::vector<Row> rows = BehaviourRows(ReadFile(BRANTLECOVE_README));
  int commands = 0;
  for (const Row &row : rows) {
    if (row.tool.empty()) continue;
    SCOPED_TRACE(row.where);
    const std::string command = "'" BRANTLECOVE_TRY "'" + row.tool.substr(sizeof kTool - 1) + " 2>&1";
    FILE *out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr) << command;
    std::string printed;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) printed.append(buffer, n);
    const int status = pclose(out);
    EXPECT_EQ(status, 0) << command << "\n" << printed;
    std::istringstream lines(printed);
    std::string line;
    for (size_t i = 0; i < row.calls.size(); ++i) {
      std::getline(lines, line);
      EXPECT_EQ(line, ToolLine(row, i)) << "call " << i + 1 << " of: " << row.tool;
    }
    if (row.calls[0].args.size() == 3) {
      EXPECT_FALSE(std::getline(lines, line)) << "more than one line: " << line;
    }
    ++commands;
  }
  std::printf("README: %d try-tool commands of the Behaviour table\n", commands);
}


// ---- Both user texts: examples, commands, limits ----

struct Doc {
  const char *name;
  std::string path;
  bool markdown;  // README.md: only its code blocks are examples
};

const Doc kDocs[] = {{"README.md", BRANTLECOVE_README, true}, {"README.txt", BRANTLECOVE_README_TXT, false}};

struct DocLine {
  std::string where;  // "README.txt:12: ..."
  std::string text;   // without its indentation
  size_t indent;
  std::string block;  // README.md: the code block's language, "" for the host's; README.txt: ""
};

// The lines that may hold examples: README.txt's every line, README.md's
// lines inside ``` blocks.
std::vector<DocLine> ExampleLines(const Doc &doc) {
  std::vector<DocLine> lines;
  std::istringstream in(ReadFile(doc.path));
  std::string line, block;
  bool in_block = !doc.markdown;
  for (int no = 1; std::getline(in, line); ++no) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (doc.markdown && line.rfind("```", 0) == 0) {
      in_block = !in_block;
      block = line.substr(3);
      lines.push_back({"", "", 0, block});  // a block's edge ends what a command shows
      continue;
    }
    if (!in_block) continue;
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) {
      lines.push_back({"", "", 0, block});
      continue;
    }
    lines.push_back({std::string(doc.name) + ":" + std::to_string(no) + ": " + line, line.substr(indent), indent, block});
  }
  return lines;
}

// A host-language identifier at the front of *rest, taken off it.
bool TakeName(std::string *rest, std::string *name) {
  size_t n = 0;
  while (n < rest->size() && (std::isalnum(static_cast<unsigned char>((*rest)[n])) || (*rest)[n] == '_')) ++n;
  if (n == 0) return false;
  *name = rest->substr(0, n);
  rest->erase(0, n);
  return true;
}

// brantlecove('F', SEP[, N]): the field's name, the separator ('text' or a
// variable: *quoted says which) and the number (empty for next-piece).
bool TakeCall(std::string *rest, std::string *field, std::string *sep, bool *quoted, std::string *number) {
  if (!TakeWord(rest, "brantlecove(") || !TakeQuoted(rest, field) || !TakeWord(rest, ", ")) return false;
  *quoted = TakeQuoted(rest, sep);
  if (!*quoted && !TakeName(rest, sep)) return false;
  number->clear();
  if (TakeWord(rest, ", ") && !TakeNumber(rest, number)) return false;
  return TakeWord(rest, ")");
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Runs one example call on a field holding value; the outcome and the
// field afterwards.
void RunExample(const std::string &value, const std::string &sep, const std::string &number, Outcome *result,
                std::string *field) {
  SimHost host = number.empty() ? SimHostFor(value, sep) : SimHostFor(value, sep, std::strtod(number.c_str(), nullptr));
  RunChecked(host);
  *result = OutcomeOf(host);
  *field = host.fields[0].value;
}

// The host's-language examples: Calculate V as 'text' sets a variable;
// Calculate V as brantlecove(...) ; 'R' and brantlecove(...) gives R, F is
// now 'Y' / F is unchanged are run and compared. A call whose field or
// separator is set at run time (in a loop) is not run, and may not state a
// result. Any other line that starts with a call fails, named.
TEST(UserTexts, EveryExampleInTheHostsLanguageHolds) {
  int run = 0;
  for (const Doc &doc : kDocs) {
    std::map<std::string, std::string> vars;
    for (const DocLine &line : ExampleLines(doc)) {
      if (!line.block.empty()) continue;
      std::string rest = line.text, name, text, field, sep, number;
      bool quoted = false;
      // "with lList holding 'red,green,blue'": prose that sets a field.
      for (size_t at = line.text.find(" holding '"); at != std::string::npos; at = std::string::npos) {
        size_t start = line.text.rfind(' ', at - 1);
        std::string tail = line.text.substr(at + 9), value;
        if (TakeQuoted(&tail, &value)) vars[line.text.substr(start + 1, at - start - 1)] = value;
      }
      if (TakeWord(&rest, "Calculate ")) {
        if (!TakeName(&rest, &name) || !TakeWord(&rest, " as ")) {
          ADD_FAILURE() << line.where << "\n  not Calculate NAME as ...";
          continue;
        }
        if (TakeQuoted(&rest, &text)) {
          vars[name] = text;
          continue;
        }
        if (rest.find("brantlecove(") == std::string::npos) continue;  // arithmetic of the loops
        if (!TakeCall(&rest, &field, &sep, &quoted, &number)) {
          ADD_FAILURE() << line.where << "\n  a call not of the form brantlecove('FIELD', SEP[, N])";
          continue;
        }
        rest = Trimmed(rest);
        std::string stated;
        const bool states = TakeWord(&rest, "; ") && TakeQuoted(&rest, &stated);
        if (!quoted || vars.count(field) == 0) {
          if (states) ADD_FAILURE() << line.where << "\n  a result stated for a call the test cannot run";
          continue;
        }
        Outcome result;
        std::string after;
        RunExample(vars[field], sep, number, &result, &after);
        if (states) {
          EXPECT_EQ(Show(result), Show(Outcome(stated))) << line.where;
          vars[name] = stated;
          if (number.empty()) vars[field] = after;
          ++run;
        }
        continue;
      }
      if (line.text.rfind("brantlecove(", 0) != 0) continue;
      if (line.text == "brantlecove('fieldName', sep)" || line.text == "brantlecove('fieldName', sep, N)") continue;
      if (!TakeCall(&rest, &field, &sep, &quoted, &number) || !quoted || vars.count(field) == 0) {
        ADD_FAILURE() << line.where << "\n  a call the test cannot run: brantlecove('FIELD', 'SEP'[, N]) on a field set before";
        continue;
      }
      rest = Trimmed(rest);
      Outcome want;
      std::string field_want = vars[field];
      if (!TakeWord(&rest, "gives ")) {
        ADD_FAILURE() << line.where << "\n  a call with no \"gives\"";
        continue;
      }
      if (TakeWord(&rest, "the empty text")) want = kEmptyResult;
      else if (TakeQuoted(&rest, &text)) want = text;
      else {
        ADD_FAILURE() << line.where << "\n  gives neither 'text' nor the empty text";
        continue;
      }
      if (TakeWord(&rest, ", " + field + " is now ")) {
        if (!TakeQuoted(&rest, &field_want)) ADD_FAILURE() << line.where << "\n  is now what?";
      } else if (!TakeWord(&rest, ", " + field + " is unchanged") && number.empty()) {
        ADD_FAILURE() << line.where << "\n  a next-piece call that does not say what the field holds after";
      }
      TakeWord(&rest, ".");
      if (!rest.empty()) ADD_FAILURE() << line.where << "\n  not understood: \"" << rest << "\"";
      Outcome result;
      std::string after;
      RunExample(vars[field], sep, number, &result, &after);
      EXPECT_EQ(Show(result), Show(want)) << line.where;
      EXPECT_EQ(after, field_want) << line.where;
      ++run;
    }
  }
  EXPECT_GE(run, 8) << "fewer examples found than the texts hold";
  std::printf("user texts: %d examples in the host's language\n", run);
}

// Whether a command prompt (cmd.exe) and the shell pass these arguments
// alike: double quotes only, and none of either's special characters.
bool SameInCmdAndShell(const std::string &args) {
  return args.find_first_of("'$`%!^&|<>();\\*?") == std::string::npos ||
         (args.find_first_of("'$`%!^&|<>();*?") == std::string::npos && args.find("\\\\") == std::string::npos);
}

// The command lines shown with a prompt ($ or >), and the output shown under
// each. Every brantlecove-try command runs natively, in a scratch folder,
// with its output compared line for line; a printf that makes a file runs
// there too. The build, unzip and nothing else are left alone.
TEST(UserTexts, EveryTryToolCommandShownPrintsWhatIsShown) {
  char scratch[] = "/tmp/brantlecove-readme.XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  const std::vector<std::string> tools = {"build/native/brantlecove-try ", "brantlecove-try.exe --dll brantlecove.dll ",
                                          "WINEDEBUG=-all wine brantlecove-try.exe --dll brantlecove.dll "};
  int run = 0;
  for (const Doc &doc : kDocs) {
    const std::vector<DocLine> lines = ExampleLines(doc);
    for (size_t i = 0; i < lines.size(); ++i) {
      const DocLine &line = lines[i];
      if (doc.markdown && line.block != "console") continue;
      std::string rest = line.text;
      const bool cmd = TakeWord(&rest, "> ");
      if (!cmd && !TakeWord(&rest, "$ ")) continue;
      std::vector<std::string> shown;
      for (size_t j = i + 1; j < lines.size() && !lines[j].where.empty() && lines[j].indent == line.indent; ++j) {
        if (lines[j].text.rfind("$ ", 0) == 0 || lines[j].text.rfind("> ", 0) == 0) break;
        shown.push_back(lines[j].text);
      }
      if (!cmd && (rest.rfind("./build.sh", 0) == 0 || rest.rfind("unzip ", 0) == 0)) continue;
      std::string command;
      if (!cmd && rest.rfind("printf ", 0) == 0) {
        command = rest;
      } else {
        size_t t = 0;
        while (t < tools.size() && rest.rfind(tools[t], 0) != 0) ++t;
        if (t == tools.size() || cmd != (t == 1)) {
          ADD_FAILURE() << line.where << "\n  a command the test does not know";
          continue;
        }
        const std::string args = rest.substr(tools[t].size());
        if (cmd && !SameInCmdAndShell(args)) {
          ADD_FAILURE() << line.where << "\n  arguments a command prompt and a shell would pass differently";
          continue;
        }
        command = std::string("'") + BRANTLECOVE_TRY + "' " + args;
      }
      FILE *out = popen(("cd '" + std::string(scratch) + "' && " + command + " 2>&1").c_str(), "r");
      ASSERT_NE(out, nullptr);
      std::string printed;
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) printed.append(buffer, n);
      EXPECT_EQ(pclose(out), 0) << line.where << "\n" << printed;
      std::string want;
      for (const std::string &s : shown) want += s + "\n";
      EXPECT_EQ(printed, want) << line.where;
      ++run;
    }
  }
  EXPECT_EQ(std::system(("rm -rf '" + std::string(scratch) + "'").c_str()), 0);
  EXPECT_GE(run, 8) << "fewer commands found than the texts hold";
  std::printf("user texts: %d commands run\n", run);
}

// Every limit a text gives beside a constant's name, as "23 bytes
// (SepMax)" or "SepMax (23)", is that constant's value; the user texts
// both give the separator's. The maintainers' texts are held to it too, so
// that a changed limit is found in every text that gives it.
TEST(UserTexts, EveryLimitIsTheConstantItNames) {
  const struct {
    const char *name;
    long value;
  } limits[] = {{"SepMax", SepMax}, {"FieldNameMax", FieldNameMax}, {"XPZeroFillLimit", XPZeroFillLimit}};
  const struct {
    const char *name;
    std::string path;
    bool must_give;
  } texts[] = {{"README.md", BRANTLECOVE_README, true},
               {"README.txt", BRANTLECOVE_README_TXT, true},
               {"HACKING.md", BRANTLECOVE_HACKING, false},
               {"tests/README.md", BRANTLECOVE_TESTS_README, false}};
  for (const auto &doc : texts) {
    const std::string text = ReadFile(doc.path);
    ASSERT_FALSE(text.empty()) << "cannot read " << doc.path;
    for (const auto &limit : limits) {
      int named = 0;
      const size_t len = std::strlen(limit.name);
      for (size_t at = text.find(limit.name); at != std::string::npos; at = text.find(limit.name, at + 1)) {
        const std::string where =
            std::string(doc.name) + ":" + std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
        const char *number = nullptr;
        // After the name: "SepMax (23)" or "`SepMax` (23)".
        size_t after = at + len + (text.compare(at + len, 1, "`") == 0 ? 1 : 0);
        if (text.compare(after, 2, " (") == 0 && std::isdigit(static_cast<unsigned char>(text[after + 2]))) {
          number = text.c_str() + after + 2;
        } else {
          // Before it: "23 bytes (SepMax)", the number in the same clause.
          size_t open = at - (at >= 1 && text[at - 1] == '`' ? 1 : 0);
          if (open >= 1 && text[open - 1] == '(') {
            size_t digits_end = text.find_last_of("0123456789", open - 1);
            if (digits_end != std::string::npos && open - digits_end <= 40 &&
                text.find_first_of(".;:()", digits_end + 1) == open - 1)
              number = text.c_str() + text.find_last_not_of("0123456789", digits_end) + 1;
          }
        }
        if (number == nullptr) {
          ADD_FAILURE() << where << ": " << limit.name << " without its number, as \"23 bytes (SepMax)\" or \"SepMax (23)\"";
          continue;
        }
        const long given = std::strtol(number, nullptr, 10);
        EXPECT_EQ(given, limit.value) << where << ": gives " << given << " for " << limit.name;
        ++named;
      }
      if (doc.must_give && std::string(limit.name) == "SepMax") {
        EXPECT_GE(named, 1) << doc.name << " never gives the separator's limit";
      }
    }
  }
}

// The call form the host lists, as the DLL's string table gives it.
TEST(UserTexts, GiveTheCallFormTheHostLists) {
  const std::string rc = ReadFile(BRANTLECOVE_RC);
  const size_t at = rc.find("12061 \"");
  ASSERT_NE(at, std::string::npos) << "no string 12061 in " << BRANTLECOVE_RC;
  const size_t end = rc.find(':', at);
  const std::string form = rc.substr(at + 7, end - at - 7);
  for (const Doc &doc : kDocs) {
    EXPECT_NE(ReadFile(doc.path).find(form), std::string::npos) << doc.name << " does not give the call form " << form;
  }
}

}  // namespace

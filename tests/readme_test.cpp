// The README against the library: every row of its Behaviour table is read
// and run, so that an outcome written there wrongly fails; and the
// behaviour table's rules are the README's, word for word, so that each
// rule the README states names the rows that show it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "behaviour_cases.h"
#include "harness.h"

namespace {

std::string Readme() {
  std::ifstream in(BRANTLECOVE_README);
  std::stringstream readme;
  readme << in.rdbuf();
  return readme.str();
}

TEST(Readme, StatesEveryRuleOfTheBehaviourTable) {
  const std::string readme = Readme();
  ASSERT_FALSE(readme.empty()) << "cannot read " << BRANTLECOVE_README;
  std::set<std::string> rules;
  for (const BehaviourCase &row : BehaviourCases()) rules.insert(row.rule);
  for (const std::string &rule : rules) EXPECT_NE(readme.find(rule), std::string::npos) << rule;
}

// The rows of the table under "## Behaviour": its cells, with the
// typographic minus read as '-'.
std::vector<std::vector<std::string>> BehaviourRows(const std::string &readme) {
  std::vector<std::vector<std::string>> rows;
  size_t at = readme.find("\n## Behaviour\n");
  if (at == std::string::npos) return rows;
  std::istringstream lines(readme.substr(at));
  std::string line;
  bool in_table = false;
  while (std::getline(lines, line)) {
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    for (size_t m; (m = line.find("\xE2\x88\x92")) != std::string::npos;) line.replace(m, 3, "-");
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream parts(line.substr(1));
    while (std::getline(parts, cell, '|')) {
      size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
      cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
    }
    if (!cells.empty() && cells[0] != "Call" && cells[0].find("---") == std::string::npos) rows.push_back(cells);
  }
  return rows;
}

// Splits at each of the separators outside single quotes.
std::vector<std::string> Items(const std::string &cell, const std::vector<std::string> &seps) {
  std::vector<std::string> items{""};
  bool quoted = false;
  for (size_t i = 0; i < cell.size();) {
    bool split = false;
    if (!quoted) {
      for (const std::string &sep : seps) {
        if (cell.compare(i, sep.size(), sep) == 0) {
          items.emplace_back();
          i += sep.size();
          split = true;
          break;
        }
      }
    }
    if (split) continue;
    if (cell[i] == '\'') quoted = !quoted;
    items.back() += cell[i++];
  }
  return items;
}

// 'text' without its quotes; false when the item is not quoted.
bool Quoted(const std::string &item, std::string *text) {
  if (item.size() < 2 || item.front() != '\'' || item.back() != '\'') return false;
  *text = item.substr(1, item.size() - 2);
  return true;
}

std::string WithoutNote(std::string item) {  // "empty (a handle text of length 0)" -> "empty"
  size_t paren = item.find(" (");
  if (paren != std::string::npos && item.back() == ')') item.erase(paren);
  return item;
}

// One call of a row: the host it runs on.
struct RowCall {
  SimHost host;
  std::string what;
};

// The calls the README names in words; their field is 'a,b,c' at ','.
std::map<std::string, std::vector<std::function<void(SimHost &)>>> Phrases() {
  auto args = [](size_t n) {
    return [n](SimHost &h) {
      h.args = {SimText("f"), SimText(","), SimNumber(1), SimNumber(1)};
      h.args.resize(n);
    };
  };
  return {
      {"one or four arguments", {args(1), args(4)}},
      {"an empty name", {[](SimHost &h) { h.args[0] = SimText(""); }}},
      {"an unknown field", {[](SimHost &h) { h.args[0] = SimText("g"); }}},
      {"an empty separator", {[](SimHost &h) { h.args[1] = SimText(""); }}},
      {"the host hands over the field with a length word that is negative or runs past its block",
       {[](SimHost &h) { h.fields[0].len_word = -1; }, [](SimHost &h) { h.fields[0].len_word = 6; }}},
      {"or in a block of under 4 bytes",
       {[](SimHost &h) { h.fields[0].block_size = 2; }, [](SimHost &h) { h.fields[0].block_size = 3; }}},
  };
}

// The calls of a row's first cell; empty when the cell is not understood.
std::vector<RowCall> CallsOf(const std::string &cell) {
  std::vector<RowCall> calls;
  std::string rest = cell, sep = ",", text;
  size_t at = rest.rfind(", separator '");
  if (at != std::string::npos && rest.back() == '\'') {
    sep = rest.substr(at + 13, rest.size() - at - 14);
    rest.erase(at);
  }
  if (rest.rfind("next-piece on ", 0) == 0) {
    for (const std::string &item : Items(rest.substr(14), {", then on "})) {
      if (item == "an empty field") text.clear();
      else if (!Quoted(item, &text)) return {};
      calls.push_back({SimHostFor(text, sep), "next-piece on '" + text + "'"});
    }
    return calls;
  }
  if (rest.rfind("piece ", 0) == 0) {
    std::string numbers = rest.substr(6);
    text = "a,b,c";  // a row about numbers alone
    at = numbers.find(" of '");
    if (at != std::string::npos) {
      if (!Quoted(numbers.substr(at + 4), &text)) return {};
      numbers.erase(at);
    }
    for (const std::string &n : Items(numbers, {" / ", ", "})) {
      char *end = nullptr;
      double piece = std::strtod(n.c_str(), &end);
      if (n.empty() || *end != '\0') return {};
      calls.push_back({SimHostFor(text, sep, piece), "piece " + n + " of '" + text + "'"});
    }
    return calls;
  }
  const auto phrases = Phrases();
  for (const std::string &phrase : Items(cell, {", "})) {
    auto known = phrases.find(phrase);
    if (known == phrases.end()) return {};
    for (const auto &shape : known->second) {
      calls.push_back({SimHostFor("a,b,c", ","), phrase});
      shape(calls.back().host);
    }
  }
  return calls;
}

// What a result item says the call gives; false when not understood.
bool ResultOf(const std::string &item, const std::string &text, const std::string &sep, Outcome *want) {
  std::string piece;
  const std::string plain = WithoutNote(item);
  if (plain == "empty result") {
    *want = kEmptyResult;
  } else if (plain == "piece of length 0") {
    *want = std::string();
  } else if (Quoted(plain, &piece)) {
    *want = piece;
  } else if (plain.rfind("as piece ", 0) == 0) {
    SimHost same = SimHostFor(text, sep, std::strtod(plain.c_str() + 9, nullptr));
    RunChecked(same);
    *want = OutcomeOf(same);
  } else {
    return false;
  }
  return true;
}

// Each item of a cell, or the cell's one item for every call.
std::vector<std::string> PerCall(const std::string &cell, size_t calls) {
  std::vector<std::string> items = Items(cell, {", then ", " / ", ", "});
  if (items.size() == 1) items.assign(calls, cell);
  return items;
}

TEST(Readme, EveryRowOfItsBehaviourTableHolds) {
  const std::vector<std::vector<std::string>> rows = BehaviourRows(Readme());
  ASSERT_GE(rows.size(), 10u) << "no Behaviour table in " << BRANTLECOVE_README;
  int calls_run = 0;
  for (const std::vector<std::string> &row : rows) {
    ASSERT_EQ(row.size(), 3u) << "a row of other than three cells: " << row[0];
    SCOPED_TRACE("README row: " + row[0] + " | " + row[1] + " | " + row[2]);
    std::vector<RowCall> calls = CallsOf(row[0]);
    ASSERT_FALSE(calls.empty()) << "the call is not understood";
    std::vector<std::string> results = PerCall(row[1], calls.size()), fields = PerCall(row[2], calls.size());
    ASSERT_EQ(results.size(), calls.size()) << "one result for each call";
    ASSERT_EQ(fields.size(), calls.size()) << "one field afterwards for each call";
    for (size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE(calls[i].what);
      SimHost &host = calls[i].host;
      const std::string text = host.fields[0].value, sep = host.args.size() > 1 ? host.args[1].text : ",";
      Outcome want;
      ASSERT_TRUE(ResultOf(results[i], text, sep, &want)) << "result not understood: " << results[i];
      std::string field = WithoutNote(fields[i]), field_want;
      if (field == "unchanged") field_want = text;
      else if (field == "empty") field_want.clear();
      else ASSERT_TRUE(Quoted(field, &field_want)) << "field not understood: " << fields[i];
      RunChecked(host);
      EXPECT_EQ(Show(OutcomeOf(host)), Show(want));
      EXPECT_EQ(host.fields[0].value, field_want);
      ++calls_run;
    }
  }
  std::printf("README: %zu rows of the Behaviour table, %d calls\n", rows.size(), calls_run);
}

}  // namespace

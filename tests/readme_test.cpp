// The behaviour table's rules are the README's, word for word, so that each
// rule the README states names the rows that show it.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "behaviour_cases.h"

namespace {

TEST(Readme, StatesEveryRuleOfTheBehaviourTable) {
  std::ifstream in(BRANTLECOVE_README);
  ASSERT_TRUE(in) << "cannot read " << BRANTLECOVE_README;
  std::stringstream readme;
  readme << in.rdbuf();
  std::set<std::string> rules;
  for (const BehaviourCase &row : BehaviourCases()) rules.insert(row.rule);
  for (const std::string &rule : rules) EXPECT_NE(readme.str().find(rule), std::string::npos) << rule;
}

}  // namespace

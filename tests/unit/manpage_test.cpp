#include "cli/manpage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "cli/root.h"

namespace orvik::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string Escaped(std::string text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// The page is generated from the tree: every visible command is on it with its usage line and
// flags, and no hidden one is.
TEST(ManPageTest, EveryVisibleCommandWithItsFlags) {
  auto root = BuildTree();
  std::string page = ManPage(*root, "9.8.7");
  EXPECT_THAT(page, StartsWith(".TH ORVIK 1 \"\" \"orvik 9.8.7\" \"User Commands\"\n.SH NAME\n"));
  for (const char* section :
       {".SH SYNOPSIS", ".SH DESCRIPTION", ".SH COMMANDS", ".SH ENVIRONMENT"}) {
    EXPECT_THAT(page, HasSubstr(section));
  }
  std::function<void(const Command&)> check = [&](const Command& command) {
    for (const Command* child : command.SortedChildren()) {
      std::string parent = child->path.substr(0, child->path.size() - child->name.size());
      std::string line = ".B " + Escaped(parent + child->usage) + "\n";
      if (child->hidden) {
        EXPECT_THAT(page, ::testing::Not(HasSubstr(line))) << child->path;
        continue;
      }
      EXPECT_THAT(page, HasSubstr(line)) << child->path;
      for (const Flag& flag : child->flags) {
        EXPECT_THAT(page, HasSubstr("\\-\\-" + Escaped(flag.name))) << child->path;
      }
      check(*child);
    }
  };
  check(*root);
  // No line of help text may be read by roff as a request of its own.
  std::istringstream lines(page);
  const std::regex request(R"(^[.'](TH|SH|TP|B|I|RI|BR|PP|RS|RE|sp|br|in)( |$))");
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
    EXPECT_TRUE(std::regex_search(line, request)) << line;
  }
}

// The ENVIRONMENT section and the README's table of variables name the same ORVIK_* settings.
TEST(ManPageTest, EnvironmentListsTheReadmesVariables) {
  std::ifstream readme(std::string(ORVIK_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme);
  std::string page = ManPage(*BuildTree(), "1.0.0");
  const std::regex row(R"(^\| `((ORVIK|MOCK)_[A-Z_]+)` \|)");
  int rows = 0;
  for (std::string line; std::getline(readme, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, row)) continue;
    ++rows;
    EXPECT_THAT(page, HasSubstr(".B " + Escaped(match[1].str()) + "\n")) << match[1];
  }
  EXPECT_GT(rows, 0) << "no environment table found in README.md";
}

}  // namespace
}  // namespace orvik::cli

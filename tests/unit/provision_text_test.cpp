// The pure pieces of provisioning: the alias name from a host name and the yes/no answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "provision/provision.h"

namespace orvik::provision {
namespace {

TEST(DeriveSiteAliasTest, HostAloneAndSafeNamesOnly) {
  using Kind = SiteAlias::Kind;
  struct Case {
    std::string host_name;
    Kind kind;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"erp.example.com", Kind::kLink, "erp.example.com"},
      {"https://erp.example.com:8443", Kind::kLink, "erp.example.com"},
      {"http://erp.example.com", Kind::kLink, "erp.example.com"},
      {"http://https://erp.example.com", Kind::kLink, "erp.example.com"},
      {"ERP.example.com:80/x", Kind::kLink, "ERP.example.com"},
      {"http://erp.example.com/shop", Kind::kLink, "erp.example.com"},
      {"erp.example.com/../../etc", Kind::kLink, "erp.example.com"},
      // No alias wanted: silently none.
      {"", Kind::kNone, ""},
      {"http://", Kind::kNone, ""},
      {":8080", Kind::kNone, ""},
      {"localhost", Kind::kNone, ""},
      {"https://localhost:8080", Kind::kNone, ""},
      {"127.0.0.1:8000", Kind::kNone, ""},
      {"http://127.0.0.1", Kind::kNone, ""},
      {"frontend", Kind::kNone, ""},
      {"Localhost", Kind::kLink, "Localhost"},
      // Names that would leave the sites folder or name no plain entry: a warning.
      {"..", Kind::kUnsafe, ".."},
      {".", Kind::kUnsafe, "."},
      {"../..", Kind::kUnsafe, ".."},
      {"/etc/passwd", Kind::kUnsafe, ""},
      {"https:///shop", Kind::kUnsafe, ""},
      {"erp\\..\\x", Kind::kUnsafe, "erp\\..\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_name);
    SiteAlias alias = DeriveSiteAlias(c.host_name);
    EXPECT_EQ(alias.kind, c.kind);
    EXPECT_EQ(alias.name, c.name);
  }
}

TEST(AskYesNoTest, OneReadTrimmedLowerCased) {
  struct Case {
    std::string input;
    Answer answer;
  };
  const std::vector<Case> cases = {
      {"", Answer::kNoInput},  {"y", Answer::kYes},       {" YES \n", Answer::kYes},
      {"yep\n", Answer::kYes}, {"n\n", Answer::kNo},      {"\n", Answer::kNo},
      {"ok y\n", Answer::kNo}, {"\tY\r\n", Answer::kYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(AskYesNo(out, in, "Go on? (y/n): "), c.answer);
    EXPECT_EQ(out.str(), "Go on? (y/n): ");
  }
}

TEST(AskYesNoTest, ReadsAtMost128Bytes) {
  std::istringstream in(std::string(128, ' ') + "y\n");
  std::ostringstream out;
  EXPECT_EQ(AskYesNo(out, in, "?"), Answer::kNo);
  // What was not read is left for whoever reads next.
  EXPECT_EQ(AskYesNo(out, in, "?"), Answer::kYes);
}

// Standard input read line by line before (a prompt of `new`), then one answer: the answer
// already pulled into stdio's buffer must not be skipped.
TEST(AskYesNoTest, StandardInputAfterALinePrompt) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int saved = ::dup(STDIN_FILENO);
  ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  ::close(fds[0]);
  const std::string script = "Acme\ny\n";
  ASSERT_EQ(::write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(fds[1]);
  std::string line;
  std::getline(std::cin, line);
  std::ostringstream out;
  Answer answer = AskYesNo(out, std::cin, "?");
  Answer after_end = AskYesNo(out, std::cin, "?");
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  std::clearerr(stdin);
  std::cin.clear();
  EXPECT_EQ(line, "Acme");
  EXPECT_EQ(answer, Answer::kYes);
  EXPECT_EQ(after_end, Answer::kNoInput);
}

TEST(DatabaseAccessDeniedTest, MarkersAreCaseSensitive) {
  EXPECT_TRUE(DatabaseAccessDenied("mysqladmin: Access denied for user 'root'@'x'"));
  EXPECT_TRUE(DatabaseAccessDenied("error: 1045"));
  EXPECT_FALSE(DatabaseAccessDenied("access denied"));
  EXPECT_FALSE(DatabaseAccessDenied("Can't connect to server on 'mariadb' (115)"));
}

}  // namespace
}  // namespace orvik::provision

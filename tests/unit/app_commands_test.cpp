#include "apps/app_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_deps.h"
#include "support/temp_project.h"

namespace orvik::apps {
namespace {

using Lines = std::vector<std::string>;

TEST(IsGitURLTest, ClassifiesArgumentsAsTyped) {
  struct Case {
    std::string text;
    bool url;
  };
  const std::vector<Case> cases = {
      {"https://github.com/org/app.git", true},
      {"http://git.example.com/app", true},
      {"git@github.com:org/app.git", true},
      {"org/app", true},        // a "/" anywhere
      {"app.git", true},        // ".git" anywhere
      {"my.gitter_app", true},  // ".git" inside a word still counts
      {"hrms", false},
      {"HRMS", false},
      {"", false},
      {"git@host", true},
      {" git@host", false},  // not trimmed: the prefix is missed
      {"ftp:app", false},
      {"app#main", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsGitURL(c.text), c.url) << "[" << c.text << "]";
  }
}

TEST(ParseAppNameFromGitURLTest, TakesTheLastPathPiece) {
  struct Case {
    std::string url;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"https://github.com/frappe/hrms.git", "hrms"},
      {"https://github.com/frappe/hrms", "hrms"},
      {"git@github.com:Org/My_App.git", "my_app"},
      {"git@github.com:my_app.git", "my_app"},  // scp form without an owner
      {"org/CRM", "crm"},
      {"  https://example.com/org/app.git \n", "app"},
      {"https://example.com/org/app/", ""},
      {"https://example.com/org/app.git#version-15", "app"},
      {"git@github.com:org/app#main", "app"},
      {"https://example.com/org/app.git.git", "app.git"},  // only one suffix is cut
      {"https://example.com/org/.git", ""},
      {"ssh://git@host:2222/org/tool.git", "tool"},
      {"host:owner:tool.git", "tool"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseAppNameFromGitURL(c.url), c.name) << "[" << c.url << "]";
  }
}

TEST(ParseInstallArgsTest, NameAndRepository) {
  struct Case {
    std::vector<std::string> args;
    InstallTarget want;
  };
  const std::vector<Case> cases = {
      {{"HRMS"}, {"hrms", ""}},
      {{"  Custom_App\t"}, {"custom_app", ""}},
      {{"org/Tool"}, {"tool", "org/Tool"}},
      {{"https://example.com/org/App.git#dev"}, {"app", "https://example.com/org/App.git#dev"}},
      // The repository keeps what was typed when it came alone.
      {{" https://example.com/org/app.git"}, {"app", " https://example.com/org/app.git"}},
      // Two arguments: the first is a name even when it looks like a URL.
      {{" My/App ", " https://example.com/x.git "}, {"my/app", "https://example.com/x.git"}},
      {{"app", ""}, {"app", ""}},
      {{"   "}, {"", ""}},
      {{"https://example.com/org/"}, {"", "https://example.com/org/"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInstallArgs(c.args), c.want) << ::testing::PrintToString(c.args);
  }
}

TEST(RecordInstalledAppTest, KeepsOrderAndMatchesNamesExactly) {
  using config::App;
  using config::AppsList;
  struct Case {
    std::string label;
    AppsList before;
    std::string name;
    std::string repo;
    AppsList after;
  };
  const AppsList two = {{"hrms", "https://h/hrms.git"}, {"tool", ""}};
  const std::vector<Case> cases = {
      {"new app appended", two, "crm", "", {two[0], two[1], {"crm", ""}}},
      {"new app with repo", {}, "x", "https://r/x.git", {{"x", "https://r/x.git"}}},
      {"same repo unchanged", two, "hrms", "https://h/hrms.git", two},
      {"empty repo unchanged", two, "hrms", "", two},
      {"other repo replaces",
       two,
       "hrms",
       "https://f/hrms.git",
       {{"hrms", "https://f/hrms.git"}, two[1]}},
      {"repo added to bare entry",
       two,
       "tool",
       "https://r/tool.git",
       {two[0], {"tool", "https://r/tool.git"}}},
      {"capitals are another app", {{"HRMS", ""}}, "hrms", "", {{"HRMS", ""}, {"hrms", ""}}},
      {"only the first duplicate changes",
       {{"a", "1"}, {"a", "2"}},
       "a",
       "3",
       {{"a", "3"}, {"a", "2"}}},
  };
  for (const Case& c : cases) {
    AppsList apps = c.before;
    RecordInstalledApp(apps, c.name, c.repo);
    EXPECT_EQ(apps, c.after) << c.label;
  }
}

// The run modes are the ones the command was given, whatever the environment says now: the
// environment here claims simulation, and there is no bench on PATH.
class AppModesTest : public support::TempProject {
 protected:
  void SetUp() override {
    env_.Set("PATH", MakeDir("bin"));
    env_.Set("MOCK_LOG_PATH", Path("mock.log"));
    project_ = SaveProject("acme", config::Config{.company = "Acme", .port = 8123});
  }
  std::string project_;
  fakes::FakeDeps fake_;
};

TEST_F(AppModesTest, BenchRunsWhereTheGivenModesSendIt) {
  fake_.modes.simulation = true;
  ASSERT_TRUE(UpdateApp(fake_.Deps(project_), " HRMS "));
  // Simulation: bench on this machine, and no containers to restart.
  EXPECT_EQ(fake_.runner.Lines(), Lines{"bench update --apps hrms"});
  EXPECT_EQ(fake_.runner.Commands()[0].dir, project_);

  fake_.runner.Clear();
  fake_.modes.simulation = false;
  ASSERT_TRUE(UpdateApp(fake_.Deps(project_), "hrms"));
  Lines lines = fake_.runner.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "docker compose exec -T backend bench update --apps hrms");
  // The running services are asked for, to bring them up to date.
  EXPECT_GT(lines.size(), 1u);
  EXPECT_TRUE(fake_.console.Output().ends_with("App hrms successfully updated.\n"))
      << fake_.console.Output();
}

// The backup handed in runs once the configuration and the name are checked and before bench
// touches the site; when it fails nothing else runs and the configuration stays as it was.
TEST_F(AppModesTest, UninstallBacksUpFirstAndStopsWhenTheBackupFails) {
  auto before = config::LoadConfig(project_);
  ASSERT_TRUE(before);
  size_t commands_at_backup = 99;
  int backups = 0;
  bool fail = true;
  auto backup = [&]() -> Status {
    ++backups;
    commands_at_backup = fake_.runner.Commands().size();
    if (fail) return Fail("backup failed: exit status 2");
    return Ok();
  };
  EXPECT_FALSE(UninstallApp(fake_.Deps(project_), "9lives", false, backup));
  EXPECT_EQ(backups, 0);

  auto failed = UninstallApp(fake_.Deps(project_), "hrms", false, backup);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "backup failed: exit status 2");
  EXPECT_TRUE(fake_.runner.Lines().empty());
  EXPECT_EQ(config::LoadConfig(project_).value(), *before);
  EXPECT_EQ(fake_.console.Output(), "");

  fail = false;
  ASSERT_TRUE(UninstallApp(fake_.Deps(project_), "hrms", false, backup));
  EXPECT_EQ(backups, 2);
  EXPECT_EQ(commands_at_backup, 0u);
  EXPECT_EQ(fake_.runner.Lines().at(0),
            "docker compose exec -T backend bench --site frontend uninstall-app hrms");
}

}  // namespace
}  // namespace orvik::apps

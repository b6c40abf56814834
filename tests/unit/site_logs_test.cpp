/*
 * Checks how log options become one docker compose logs command, and which options are refused
 * before docker runs. The helper Run calls ShowLogs and turns its result into a string, so a test
 * can compare success and failure alike. Service names are checked against the project's
 * compose.yml, which is why one test removes that file and then the configuration. The last test
 * feeds failures from the runner and checks how each is reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/interrupt.h"
#include "site/logs.h"
#include "support/fake_deps.h"
#include "support/temp_project.h"

namespace orvik::site {
namespace {

using fakes::FakeRunner;

class LogsTest : public support::TempProject {
 protected:
  void SetUp() override {
    project_ = SaveProject(
        "acme", config::Config{.company = "Acme", .port = 8123, .environment = "production"});
  }
  // The error text, or "" on success.
  std::string Run(const LogsOptions& options) {
    // Leaves the commands of this call alone in the record. Replies queued with Next have to
    // survive it, because the failure test queues them before it calls Run.
    fake_.runner.Clear();
    Status st = ShowLogs(fake_.Deps(project_), options);
    return st ? "" : st.error().Text();
  }

  std::string project_;
  fakes::FakeDeps fake_;
};

// An unset tail adds no argument, while \"0\" is a real value and gives --tail 0. Flags come
// before the service names.
TEST_F(LogsTest, OptionsBecomeComposeLogsArguments) {
  struct Case {
    LogsOptions options;
    std::string line;
  } cases[] = {
      {{}, "docker compose logs"},
      {{.follow = true}, "docker compose logs --follow"},
      {{.tail = "0"}, "docker compose logs --tail 0"},
      {{.follow = true, .tail = "200", .services = {"backend", "queue-long"}},
       "docker compose logs --follow --tail 200 backend queue-long"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.options), "");
    // Stops the test unless exactly one command ran, which the index on the next line needs.
    ASSERT_EQ(fake_.runner.Lines(), std::vector<std::string>{c.line});
    const Command& command = fake_.runner.Commands()[0];
    EXPECT_EQ(command.dir, project_);
    // Attached to the console: the lines stream as docker writes them.
    EXPECT_EQ(command.out, Stream::kInherit);
    EXPECT_EQ(command.err, Stream::kInherit);
  }
}

TEST_F(LogsTest, BadInputIsRefusedBeforeDockerRuns) {
  const std::string known =
      "backend, configurator, frontend, mariadb, queue-long, queue-short, redis, scheduler, "
      "websocket";
  // Digits alone are not enough: 12345678901 is refused as a word would be. An empty tail is an
  // error too, unlike an unset one. A valid service does not carry an unknown one through: with
  // backend and web, the error names web.
  struct Case {
    LogsOptions options;
    std::string error;
  } cases[] = {
      {{.tail = "-5"}, "invalid --tail value \"-5\": want a whole number of lines, 0 or more"},
      {{.tail = "all"}, "invalid --tail value \"all\": want a whole number of lines, 0 or more"},
      {{.tail = "1e3"}, "invalid --tail value \"1e3\": want a whole number of lines, 0 or more"},
      {{.tail = "12345678901"},
       "invalid --tail value \"12345678901\": want a whole number of lines, 0 or more"},
      {{.tail = ""}, "invalid --tail value \"\": want a whole number of lines, 0 or more"},
      {{.services = {"backend", "web"}},
       "unknown service \"web\" (services of this project: " + known + ")"},
      // A name is compared whole: no flag or shell text slips through as a service.
      {{.services = {"--since=1h"}},
       "unknown service \"--since=1h\" (services of this project: " + known + ")"},
      {{.services = {"backend;rm -rf /"}},
       "unknown service \"backend;rm -rf /\" (services of this project: " + known + ")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.options), c.error);
    EXPECT_TRUE(fake_.runner.Lines().empty());
  }
  // Without compose.yml there is no list to check backend against, so the call fails instead of
  // passing the name on.
  ASSERT_TRUE(fs::Remove(project_ + "/compose.yml"));
  EXPECT_EQ(Run({.services = {"backend"}}),
            "failed to read compose.yml: open " + project_ + "/compose.yml: file does not exist");
  // compose.yml is still gone here, yet the missing configuration is what gets reported.
  ASSERT_TRUE(fs::Remove(project_ + "/orvik-config.yaml"));
  EXPECT_EQ(Run({}), "no configuration found: file does not exist");
  EXPECT_TRUE(fake_.runner.Lines().empty());
}

TEST_F(LogsTest, DockerFailuresAndAnInterruptedFollow) {
  fake_.runner.Next(FakeRunner::NotFound("docker"));
  // A missing docker gets its own message with a hint, while a docker that ran and failed is
  // reported with its exit status.
  EXPECT_EQ(Run({}), "docker not found in PATH (install Docker, then try again)");
  fake_.runner.Next(FakeRunner::Exit(1));
  EXPECT_EQ(Run({}), "docker compose logs failed: exit status 1");
  // Ctrl+c ends a follow: the interruption comes back as it is, for main to end through the
  // signal without a message.
  fake_.runner.Next(FakeRunner::Reply{.error = interrupt::ErrInterrupted()});
  Status st = ShowLogs(fake_.Deps(project_), {.follow = true});
  ASSERT_FALSE(st);
  // Compared with the bare text, so a prefix like the one put before exit status 1 would fail
  // here.
  EXPECT_EQ(st.error().Text(), interrupt::ErrInterrupted().Text());
}

}  // namespace
}  // namespace orvik::site

// Bringing running services to the compose file: which are recreated, which restarted, and a stack
// that is down left down.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "routing/stack.h"
#include "support/fake_runner.h"

namespace orvik::routing {
namespace {

using fakes::FakeRunner;
using Lines = std::vector<std::string>;

const std::string kPs =
    "docker ps --filter label=com.docker.compose.project=shop --format "
    "{{.Label \"com.docker.compose.service\"}} {{.ID}}";

TEST(ApplyToRunningTest, RecreatesWhatChangedRestartsTheRestAndStartsNothing) {
  struct Case {
    const char* name;
    std::string before;  // docker ps before the update: "service id" lines
    std::string after;   // and after
    Lines want;          // the commands after the first ps
    bool announced;
  } cases[] = {
      {"stack down", "", "", {}, false},
      {"only other services run", "mariadb m1\nredis r1\n", "", {}, false},
      {"frontend recreated",
       "frontend f1\nmariadb m1\n",
       "frontend f2\nmariadb m1\n",
       {"docker compose up -d --no-deps frontend", kPs},
       true},
      {"frontend unchanged",
       "frontend f1\n",
       "frontend f1\n",
       {"docker compose up -d --no-deps frontend", kPs, "docker compose restart frontend"},
       true},
  };
  for (const auto& c : cases) {
    FakeRunner runner;
    runner.Respond(kPs, FakeRunner::Output(c.before), 1);
    runner.Respond(kPs, FakeRunner::Output(c.after), 1);
    std::ostringstream out;
    ASSERT_TRUE(ApplyToRunning(runner, "/srv/Shop", {"frontend"}, out, "Applying...")) << c.name;
    Lines want{kPs};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(runner.Lines(), want) << c.name;
    EXPECT_EQ(out.str(), c.announced ? "Applying...\n" : "") << c.name;
  }
}

TEST(ApplyToRunningTest, OnlyRunningServicesAreBroughtUpAndTheUnchangedOnesRestarted) {
  FakeRunner runner;
  runner.Respond(kPs, FakeRunner::Output("backend b1\nfrontend f1\nscheduler s1\n"), 1);
  runner.Respond(kPs, FakeRunner::Output("backend b2\nfrontend f1\nscheduler s2\n"), 1);
  std::ostringstream out;
  ASSERT_TRUE(ApplyToRunning(runner, "/srv/shop", {"backend", "websocket", "scheduler", "frontend"},
                             out, ""));
  EXPECT_EQ(runner.Lines(), (Lines{kPs, "docker compose up -d --no-deps backend scheduler frontend",
                                   kPs, "docker compose restart frontend"}));
  EXPECT_EQ(runner.Commands()[1].out, Stream::kInherit);
  EXPECT_EQ(runner.Commands()[1].dir, "/srv/shop");
}

TEST(ApplyToRunningTest, FailuresAreReturned) {
  FakeRunner runner;
  runner.Respond(kPs, FakeRunner::Exit(1, "", "Cannot connect to the Docker daemon\nmore"));
  std::ostringstream out;
  auto status = ApplyToRunning(runner, "/srv/shop", {"frontend"}, out, "x");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "docker ps: Cannot connect to the Docker daemon: exit status 1");

  FakeRunner failing_up;
  failing_up.Respond(kPs, FakeRunner::Output("frontend f1\n"));
  failing_up.Respond("docker compose up", FakeRunner::Exit(1));
  status = ApplyToRunning(failing_up, "/srv/shop", {"frontend"}, out, "x");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "exit status 1");
}

}  // namespace
}  // namespace orvik::routing

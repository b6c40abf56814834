#include "routing/probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_runner.h"

namespace orvik::routing {
namespace {

using fakes::FakeRunner;
using Reply = FakeRunner::Reply;

std::vector<std::string> Argv(const Command& command) {
  std::vector<std::string> argv{command.program};
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  return argv;
}

// The password never appears in argv (every local user can read it from the process list): the
// client takes it from MYSQL_PWD, which docker forwards by name from the child's environment.
const std::vector<std::string> kHostPing = {"mysqladmin", "ping", "-h", "127.0.0.1", "-u", "root"};
const std::vector<std::string> kContainerPing = {
    "docker",        "compose", "exec", "-T",      "-e", "MYSQL_PWD", "backend",
    "mariadb-admin", "ping",    "-h",   "mariadb", "-u", "root"};

TEST(RunPingCommandTest, RunsTheClientWhereTheRouteSays) {
  struct Case {
    Route route;
    std::vector<std::string> argv;
  };
  for (const Case& c : {Case{Route::kSimulation, kHostPing}, Case{Route::kHost, kHostPing},
                        Case{Route::kContainer, kContainerPing}}) {
    FakeRunner runner({Reply{.out = "mysqld is alive\n"}});
    PingResult result = RunPingCommand(runner, "/srv/erp", "s3 cret", c.route);
    ASSERT_TRUE(result.status) << static_cast<int>(c.route);
    EXPECT_EQ(result.output, "mysqld is alive\n");
    ASSERT_EQ(runner.Commands().size(), 1u);
    EXPECT_EQ(Argv(runner.Commands()[0]), c.argv);
    EXPECT_EQ(runner.Commands()[0].dir, "/srv/erp");
    EXPECT_EQ(runner.Commands()[0].in, Stream::kNull);
    EXPECT_EQ(runner.Commands()[0].env, std::vector<std::string>{"MYSQL_PWD=s3 cret"});
  }
}

TEST(RunPingCommandTest, ContainerWithoutMariadbAdminFallsBackToMysqladmin) {
  const std::string missing[] = {
      "OCI runtime exec failed: exec failed: unable to start container process: exec: "
      "\"mariadb-admin\": executable file not found in $PATH: unknown\r\n",
      "/bin/sh: mariadb-admin: not found\n",
      "exec mariadb-admin: no such file or directory\n",
  };
  for (const std::string& text : missing) {
    FakeRunner runner({Reply{.exit_code = 126, .err = text},
                       Reply{.exit_code = 1,
                             .out = "",
                             .err = "error: 'Access denied for user 'root'@'172.18.0.4' "
                                    "(using password: YES)' 1045\n"}});
    PingResult result = RunPingCommand(runner, "/srv/erp", "s3 cret", Route::kContainer);
    ASSERT_FALSE(result.status);
    EXPECT_EQ(result.status.error().ExitCode(), 1);
    // Only the second client's words are returned, so the caller sees its denial alone.
    EXPECT_EQ(result.output,
              "error: 'Access denied for user 'root'@'172.18.0.4' (using password: YES)' 1045\n");
    ASSERT_EQ(runner.Commands().size(), 2u);
    std::vector<std::string> second = kContainerPing;
    second[7] = "mysqladmin";
    EXPECT_EQ(Argv(runner.Commands()[1]), second);
    EXPECT_EQ(runner.Commands()[1].env, std::vector<std::string>{"MYSQL_PWD=s3 cret"});
  }
}

TEST(RunPingCommandTest, OtherFailuresAndHostRoutesTryOneClient) {
  struct Case {
    Route route;
    Reply reply;
  };
  const Case cases[] = {
      {Route::kContainer,
       {.exit_code = 1,
        .err = "mysqladmin: connect to server at 'mariadb' failed\nerror: 'Can't connect to "
               "server on 'mariadb' (115)'\n"}},
      {Route::kContainer, {.exit_code = 1, .err = "Access denied for user 'root' (1045)"}},
      {Route::kHost, {.exit_code = 127, .err = "mysqladmin: not found"}},
      {Route::kSimulation, {.exit_code = 127, .err = "mysqladmin: not found"}},
  };
  for (const Case& c : cases) {
    FakeRunner runner({c.reply});
    PingResult result = RunPingCommand(runner, "/srv/erp", "pw", c.route);
    EXPECT_FALSE(result.status);
    EXPECT_EQ(result.output, c.reply.err);
    EXPECT_EQ(runner.Commands().size(), 1u) << c.reply.err;
  }
}

TEST(RunPingCommandTest, OutputHoldsBothStreams) {
  FakeRunner runner({Reply{.exit_code = 1, .out = "partial\n", .err = "ERROR 1045\n"}});
  PingResult result = RunPingCommand(runner, ".", "pw", Route::kHost);
  EXPECT_EQ(result.output, "partial\nERROR 1045\n");
}

TEST(DetectFrappeBranchTest, ReadsTheMajorVersionThroughCompose) {
  struct Case {
    Route route;
    Reply reply;
    std::string branch;
  };
  const Case cases[] = {
      {Route::kContainer, {.out = "15\n"}, "version-15"},
      {Route::kContainer, {.out = "  16 \r\n", .err = "DeprecationWarning: ...\n"}, "version-16"},
      // A bench on this machine does not change where the framework is asked.
      {Route::kHost, {.out = "14\n"}, "version-14"},
      {Route::kContainer, {.exit_code = 1, .out = "15\n"}, "version-16"},
      {Route::kContainer, {.out = " \n"}, "version-16"},
      {Route::kContainer,
       {.exit_code = 125, .err = "service \"backend\" is not running"},
       "version-16"},
  };
  const std::vector<std::string> argv = {
      "docker",  "compose", "exec", "-T",
      "backend", "python",  "-c",   "import frappe; print(frappe.__version__.split('.')[0])"};
  for (const Case& c : cases) {
    FakeRunner runner({c.reply});
    EXPECT_EQ(DetectFrappeBranch(runner, "/srv/erp", c.route), c.branch) << c.reply.out;
    ASSERT_EQ(runner.Commands().size(), 1u);
    EXPECT_EQ(Argv(runner.Commands()[0]), argv);
    EXPECT_EQ(runner.Commands()[0].dir, "/srv/erp");
    EXPECT_EQ(runner.Commands()[0].out, Stream::kCapture);
    EXPECT_EQ(runner.Commands()[0].err, Stream::kNull);
  }
}

TEST(DetectFrappeBranchTest, SimulationAnswersWithoutRunningAnything) {
  FakeRunner runner;
  EXPECT_EQ(DetectFrappeBranch(runner, "/srv/erp", Route::kSimulation), "version-16");
  EXPECT_TRUE(runner.Commands().empty());
}

}  // namespace
}  // namespace orvik::routing

#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/fake_runner.h"
#include "../support/scoped_env.h"
#include "../support/temp_project.h"
#include "platform/fs.h"
#include "platform/interrupt.h"

namespace orvik {
namespace {

namespace stdfs = std::filesystem;

using fakes::ScopedEnv;

class ProcessTest : public support::TempProject {
 protected:
  static Command Shell(const std::string& script) {
    return Command{.program = "/bin/sh", .args = {"-c", script}};
  }
};

TEST_F(ProcessTest, CapturesBothStreamsSeparately) {
  Command command = Shell("echo out; echo err >&2");
  command.out = Stream::kCapture;
  command.err = Stream::kCapture;
  Outcome outcome;
  ASSERT_TRUE(RealRunner().Run(command, &outcome));
  EXPECT_EQ(outcome.out, "out\n");
  EXPECT_EQ(outcome.err, "err\n");
}

TEST_F(ProcessTest, NullStreamsAreTheNullDevice) {
  // stdin null: cat must see end of input at once, even when the tests have no stdin.
  Command cat{.program = "cat", .out = Stream::kCapture};
  Outcome outcome;
  ASSERT_TRUE(RealRunner().Run(cat, &outcome));
  EXPECT_EQ(outcome.out, "");

  Command probe =
      Shell("fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1); echo \"$fds\" >&2; echo lost");
  probe.err = Stream::kCapture;
  ASSERT_TRUE(RealRunner().Run(probe, &outcome));
  EXPECT_EQ(outcome.err, "/dev/null\n/dev/null\n");
  EXPECT_EQ(outcome.out, "");
}

TEST_F(ProcessTest, ChildGetsOnlyTheStandardStreams) {
  int opened = ::open("/dev/null", O_RDONLY);
  int leaky = ::fcntl(opened, F_DUPFD, 10);  // no close-on-exec; above 2 even without a stdin
  ::close(opened);
  ASSERT_GE(leaky, 10);
  Command command = Shell("ls /proc/$$/fd");
  command.out = Stream::kCapture;
  Outcome outcome;
  auto status = RealRunner().Run(command, &outcome);
  ::close(leaky);
  ASSERT_TRUE(status);
  EXPECT_EQ(outcome.out, "0\n1\n2\n");
}

TEST_F(ProcessTest, TeeCapturesAndCopiesToTheConsole) {
  std::string console = root_ + "/console";
  int saved = ::dup(1);
  int file = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ::dup2(file, 1);
  Command command = Shell("echo teed; echo kept >&2");
  command.out = Stream::kTee;
  command.err = Stream::kCapture;
  Outcome outcome;
  auto status = RealRunner().Run(command, &outcome);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(file);
  ASSERT_TRUE(status);
  EXPECT_EQ(outcome.out, "teed\n");
  EXPECT_EQ(outcome.err, "kept\n");
  EXPECT_EQ(*fs::ReadFile(console), "teed\n");
}

TEST_F(ProcessTest, RedactedOutputReachesConsoleAndCaptureMasked) {
  std::string console = root_ + "/console";
  int saved = ::dup(1);
  int file = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  ::dup2(file, 1);
  // The secret arrives in two writes, as a child flushing mid-URL would send it; a sleep puts
  // them in separate reads.
  Command command = Shell(
      "printf 'clone https://oauth2:ghp_Se'; sleep 0.05; printf 'cret@host/x.git\\n';"
      "echo 'fatal: ghp_Secret' >&2");
  command.out = Stream::kInherit;
  command.err = Stream::kCapture;
  command.redact = {"ghp_Secret", ""};
  Outcome outcome;
  auto status = RealRunner().Run(command, &outcome);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(file);
  ASSERT_TRUE(status);
  EXPECT_EQ(*fs::ReadFile(console), "clone https://oauth2:***@host/x.git\n");
  EXPECT_EQ(outcome.out, "");  // inherited: forwarded, not kept
  EXPECT_EQ(outcome.err, "fatal: ***\n");
}

TEST_F(ProcessTest, AddedEnvironmentReplacesSameNamedEntries) {
  Command command = Shell("echo \"$ORVIK_PROBE $HOME\"; env | grep -c '^HOME='");
  command.env = {"ORVIK_PROBE=one", "HOME=/elsewhere", "ORVIK_PROBE=two"};
  command.out = Stream::kCapture;
  Outcome outcome;
  ASSERT_TRUE(RealRunner().Run(command, &outcome));
  EXPECT_EQ(outcome.out, "two /elsewhere\n1\n");
}

TEST_F(ProcessTest, RunsInTheGivenDirectory) {
  Command command{.program = "pwd", .dir = root_, .out = Stream::kCapture};
  Outcome outcome;
  ASSERT_TRUE(RealRunner().Run(command, &outcome));
  EXPECT_EQ(outcome.out, stdfs::canonical(root_).string() + "\n");

  // A relative program path is taken from the working directory, as the child sees it.
  Write("hello", "#!/bin/sh\necho hello from here\n", 0755);
  command = Command{.program = "./hello", .dir = root_, .out = Stream::kCapture};
  ASSERT_TRUE(RealRunner().Run(command, &outcome));
  EXPECT_EQ(outcome.out, "hello from here\n");
}

TEST_F(ProcessTest, StartFailuresNameTheirCause) {
  struct Case {
    Command command;
    std::string text;
  } cases[] = {
      {Command{.program = "orvik-no-such-program"},
       "exec: \"orvik-no-such-program\": executable file not found in $PATH"},
      {Command{.program = "true", .dir = root_ + "/missing"},
       "chdir " + root_ + "/missing: file does not exist"},
      {Command{.program = root_ + "/absent"},
       "fork/exec " + root_ + "/absent: file does not exist"},
  };
  for (const auto& c : cases) {
    auto status = RealRunner().Run(c.command);
    ASSERT_FALSE(status) << c.text;
    EXPECT_EQ(status.error().Text(), c.text);
    EXPECT_EQ(status.error().ExitCode(), -1);
  }
  auto missing = RealRunner().Run(cases[0].command);
  EXPECT_TRUE(missing.error().Is(ErrNotFound()));
}

TEST_F(ProcessTest, ExitStatusAndSignalsAreErrorsWithOutputKept) {
  Command command = Shell("echo partial; echo why >&2; exit 3");
  command.out = Stream::kCapture;
  command.err = Stream::kCapture;
  Outcome outcome;
  auto status = RealRunner().Run(command, &outcome);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "exit status 3");
  EXPECT_EQ(status.error().ExitCode(), 3);
  EXPECT_EQ(outcome.out, "partial\n");
  EXPECT_EQ(outcome.err, "why\n");

  status = RealRunner().Run(Shell("kill -9 $$"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "signal: killed");
}

TEST_F(ProcessTest, LargeOutputOnBothPipesDoesNotDeadlock) {
  // stderr fills first while stdout is still open: a runner reading one pipe to its end
  // before the other would wait forever.
  Command command =
      Shell("head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o");
  command.out = Stream::kCapture;
  command.err = Stream::kCapture;
  Outcome outcome;
  ASSERT_TRUE(RealRunner().Run(command, &outcome));
  EXPECT_EQ(outcome.err, std::string(3000000, 'e'));
  EXPECT_EQ(outcome.out, std::string(2000000, 'o'));
}

TEST_F(ProcessTest, InputIsFedWhileOutputIsRead) {
  std::string input;
  for (int i = 0; i < 200000; ++i) input += "line " + std::to_string(i) + "\n";
  Command cat{.program = "cat", .in = Stream::kCapture, .out = Stream::kCapture, .input = input};
  Outcome outcome;
  ASSERT_TRUE(RealRunner().Run(cat, &outcome));
  EXPECT_EQ(outcome.out, input);

  // A child that never reads its input must not take us down with SIGPIPE.
  Command ignores{.program = "true", .in = Stream::kCapture, .input = input};
  EXPECT_TRUE(RealRunner().Run(ignores));
}

TEST_F(ProcessTest, LookPathFindsOnlyExecutableFiles) {
  std::string tool = Write("tool", "#!/bin/sh\n", 0755);
  std::string plain = Write("plain", "data", 0644);
  stdfs::create_directory(root_ + "/folder");
  ScopedEnv path("PATH", ("/orvik/none:" + root_).c_str());

  EXPECT_EQ(LookPath("tool").value_or("?"), tool);
  EXPECT_EQ(LookPath(tool).value_or("?"), tool);
  EXPECT_EQ(LookPath("plain").error().Text(),
            "exec: \"plain\": executable file not found in $PATH");
  EXPECT_EQ(LookPath("folder").error().Text(),
            "exec: \"folder\": executable file not found in $PATH");
  EXPECT_EQ(LookPath(plain).error().Text(), "exec: \"" + plain + "\": permission denied");
  EXPECT_EQ(LookPath(root_ + "/gone").error().Text(),
            "exec: \"" + root_ + "/gone\": stat " + root_ + "/gone: file does not exist");
}

TEST_F(ProcessTest, LookPathRefusesExecutablesFoundThroughRelativeEntries) {
  Write("tool", "#!/bin/sh\n", 0755);
  auto cwd = stdfs::current_path();
  stdfs::current_path(root_);
  std::string empty_entry, dot_entry;
  {
    ScopedEnv path("PATH", "/orvik/none::");
    auto found = LookPath("tool");
    empty_entry = found ? *found : found.error().Text();
  }
  {
    ScopedEnv path("PATH", ".");
    auto found = LookPath("tool");
    dot_entry = found ? *found : found.error().Text();
  }
  stdfs::current_path(cwd);
  std::string unset_path;
  {
    ScopedEnv path("PATH", nullptr);
    unset_path = LookPath("tool").error().Text();
  }
  EXPECT_EQ(unset_path, "exec: \"tool\": executable file not found in $PATH");
  const std::string refused =
      "exec: \"tool\": cannot run executable found relative to current directory";
  EXPECT_EQ(empty_entry, refused);
  EXPECT_EQ(dot_entry, refused);
}

// SIGINT or SIGTERM sent to us alone while a child runs: the child gets it too, we wait for its
// end, the run ends interrupted, no further child starts, and the process ends through the
// signal after the cleanups ran. (In a forked child of the test: a recorded signal stays.)
TEST_F(ProcessTest, ASignalForUsAloneReachesTheChildAndEndsTheProcessAfterCleanups) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the forked child works in this test's folder
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    const std::string started = root_ + "/started", got = root_ + "/got", later = root_ + "/later";
    stdfs::remove(started);
    stdfs::remove(got);
    const std::string leftover = Write("leftover", "partial", 0600);
    const std::string script = "trap 'echo TERM >" + got + "; kill $!; exit 143' TERM; " +
                               "trap 'echo INT >" + got + "; kill $!; exit 130' INT; " + "touch " +
                               started + "; sleep 5 & wait";
    EXPECT_EXIT(
        {
          std::thread sender([&] {
            while (!fs::Exists(started)) ::usleep(10000);
            ::kill(::getpid(), signal_number);
          });
          interrupt::RemoveOnInterrupt cleanup(leftover);
          Status run = RealRunner().Run(Shell(script));
          sender.join();
          if (run || !run.error().Is(interrupt::ErrInterrupted())) std::_Exit(3);
          if (RealRunner().Run(Shell("touch " + later))) std::_Exit(4);
          interrupt::FinishIfInterrupted();
          std::_Exit(5);
        },
        ::testing::KilledBySignal(signal_number), "");
    auto text = fs::ReadFile(got);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, signal_number == SIGTERM ? "TERM\n" : "INT\n");
    EXPECT_FALSE(fs::Exists(later));
    EXPECT_FALSE(fs::Exists(leftover));
  }
}

// A process that is gone or has ended (a zombie nobody reaped yet counts as ended).
bool Ended(pid_t pid) {
  auto stat = fs::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  const size_t close = stat->rfind(')');
  return close == std::string::npos || stat->substr(close + 2, 1) == "Z";
}

// Another thread interrupts a running command: its whole group ends (the helper it started
// too), Run returns how the child ended, and a child that ignores the first signal gives way
// to a second, stronger one.
TEST_F(ProcessTest, InterrupterSignalsTheChildsGroupFromAnotherThread) {
  struct Case {
    const char* name;
    const char* trap;  // what the script does with SIGINT
    std::vector<int> signals;
    const char* error;
  } cases[] = {
      {"interrupt", "", {SIGINT}, "signal: interrupt"},
      {"ignored, then killed", "trap '' INT\n", {SIGINT, SIGKILL}, "signal: killed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string helper_pid = root_ + "/helper.pid";
    stdfs::remove(helper_pid);
    // The helper runs in the foreground, as docker's plugins do; it writes its pid and waits.
    const std::string script =
        Write("action",
              std::string("#!/bin/sh\n") + c.trap +
                  "/bin/sh -c 'echo $$ >\"$1.tmp\"; mv \"$1.tmp\" \"$1\"; exec sleep 30' "
                  "helper \"" +
                  helper_pid + "\"\necho finished\n",
              0755);
    Command command{.program = script, .out = Stream::kCapture};
    command.interrupt = std::make_shared<Interrupter>();
    pid_t helper = 0;
    std::thread stopper([&] {
      while (!fs::Exists(helper_pid)) ::usleep(10000);
      helper = std::stoi(fs::ReadFile(helper_pid).value_or("0"));
      for (int signal_number : c.signals) {
        command.interrupt->Interrupt(signal_number);
        ::usleep(200000);  // time for a child that would give way to do so
      }
    });
    Outcome outcome;
    const Status run = RealRunner().Run(command, &outcome);
    stopper.join();
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().Text(), c.error);
    EXPECT_EQ(outcome.out, "");
    ASSERT_GT(helper, 0);
    for (int i = 0; i < 200 && !Ended(helper); ++i) ::usleep(10000);
    EXPECT_TRUE(Ended(helper)) << "the helper " << helper << " outlived the interruption";
    // The run is over: a late request reaches nobody.
    command.interrupt->Interrupt(SIGKILL);
    EXPECT_EQ(command.interrupt->Requested(), SIGKILL);
  }
}

// Asked before the child starts, the interruption reaches it as soon as it does; a command
// without an interrupter stays in our process group.
TEST_F(ProcessTest, InterruptAskedBeforeTheStartStopsTheChildAtOnce) {
  Command command{.program = "sleep", .args = {"30"}};
  command.interrupt = std::make_shared<Interrupter>();
  command.interrupt->Interrupt(SIGTERM);
  const Status run = RealRunner().Run(command);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().Text(), "signal: terminated");

  Command same_group = Shell("read -r _ _ _ _ group _ </proc/$$/stat; echo $group");
  same_group.out = Stream::kCapture;
  Command own_group = same_group;
  own_group.interrupt = std::make_shared<Interrupter>();
  Outcome same, own;
  ASSERT_TRUE(RealRunner().Run(same_group, &same));
  ASSERT_TRUE(RealRunner().Run(own_group, &own));
  EXPECT_EQ(std::stoi(same.out), ::getpgrp());
  EXPECT_NE(std::stoi(own.out), ::getpgrp());
}

TEST(CommandTest, LineJoinsProgramAndArguments) {
  Command command{.program = "docker", .args = {"compose", "exec", "-T", "backend"}};
  EXPECT_EQ(command.Line(), "docker compose exec -T backend");
  EXPECT_EQ(Command{.program = "bench"}.Line(), "bench");
}

TEST(FakeRunnerTest, RecordsCommandsAndAnswersFromRules) {
  fakes::FakeRunner runner;
  runner.Respond("docker compose", fakes::FakeRunner::Exit(1, "", "no daemon\n"), 1)
      .Respond("docker compose version", fakes::FakeRunner::Output("v2\n"))
      .Respond("git", fakes::FakeRunner::NotFound("git"));
  Command version{.program = "docker",
                  .args = {"compose", "version"},
                  .out = Stream::kCapture,
                  .err = Stream::kTee};
  Outcome outcome;
  auto first = runner.Run(version, &outcome);  // the one-shot rule comes first
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().Text(), "exit status 1");
  EXPECT_EQ(outcome.err, "no daemon\n");
  EXPECT_EQ(runner.console_err, "no daemon\n");
  ASSERT_TRUE(runner.Run(version, &outcome));
  EXPECT_EQ(outcome.out, "v2\n");

  Command inherit{.program = "docker", .args = {"compose", "versions"}, .out = Stream::kInherit};
  ASSERT_TRUE(runner.Run(inherit, &outcome));  // "versions" is not the word "version"
  EXPECT_EQ(outcome.out, "");
  auto git = runner.Run(Command{.program = "git", .args = {"status"}});
  ASSERT_FALSE(git);
  EXPECT_EQ(git.error().Text(), "exec: \"git\": executable file not found in $PATH");
  EXPECT_TRUE(git.error().Is(ErrNotFound()));
  EXPECT_EQ(runner.Lines(),
            (std::vector<std::string>{"docker compose version", "docker compose version",
                                      "docker compose versions", "git status"}));
}

}  // namespace
}  // namespace orvik

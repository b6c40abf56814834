// The dashboard's runner: the work the model asks for, carried out with a recording runner and
// a registry file in a temporary folder, and its outcome back on the screen.
#include "screens/dashboard_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/registry.h"
#include "platform/fs.h"
#include "support/fake_runner.h"
#include "support/temp_project.h"

namespace orvik::screens {
namespace {

using fakes::FakeRunner;
using Words = std::vector<std::string>;

// A registry file of alpha, beta and gamma under a temporary XDG_CONFIG_HOME.
class DashboardRunnerTest : public support::TempProject {
 protected:
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", Path("config"));
    config::Registry registry;
    for (const char* name : {"alpha", "beta", "gamma"}) {
      registry.Put(config::Project{.name = name, .path = MakeDir(std::string("projects/") + name)});
    }
    ASSERT_TRUE(config::SaveRegistry(registry));
    registry_ = registry;
  }

  // Names in the registry file.
  Words FileNames() {
    auto loaded = config::LoadRegistry();
    EXPECT_TRUE(loaded) << loaded.error().Text();
    Words names;
    if (loaded) {
      for (const config::Project& project : loaded->projects) names.push_back(project.name);
    }
    return names;
  }

  DashboardProgram Program(ActionMode mode) {
    return DashboardProgram(NewDashboardModel(registry_, "1.3.1"), runner_, mode);
  }

  config::Registry registry_;
  FakeRunner runner_;
};

TEST_F(DashboardRunnerTest, ComposeRunsTheCommandAndReportsHowItEnded) {
  const RunComposeCmd cmd{
      ComposeAction::kStop, "beta",
      Command{.program = "docker", .args = {"compose", "down"}, .dir = Path("projects/beta")}};
  ComposeDoneMsg done = RunCompose(cmd, runner_);
  EXPECT_TRUE(done.result);
  EXPECT_EQ(done.action, ComposeAction::kStop);
  EXPECT_EQ(done.project, "beta");
  ASSERT_EQ(runner_.Commands().size(), 1u);
  EXPECT_EQ(runner_.Commands()[0], cmd.command);

  runner_.Respond("docker", FakeRunner::NotFound("docker"));
  done = RunCompose(cmd, runner_);
  ASSERT_FALSE(done.result);
  EXPECT_EQ(done.result.error().Text(), "exec: \"docker\": executable file not found in $PATH");
}

TEST_F(DashboardRunnerTest, UnregisterRemovesTheEntryFromTheFile) {
  EXPECT_TRUE(Unregister({"beta"}).result);
  EXPECT_EQ(FileNames(), (Words{"alpha", "gamma"}));
  // Already gone (another process removed it): nothing to do, and no error.
  const UnregisterDoneMsg again = Unregister({"beta"});
  EXPECT_TRUE(again.result);
  EXPECT_EQ(again.project, "beta");
  EXPECT_EQ(FileNames(), (Words{"alpha", "gamma"}));
}

// A damaged file is never overwritten: the error comes back and the file stays as it is.
TEST_F(DashboardRunnerTest, UnregisterLeavesADamagedFileAlone) {
  auto path = config::RegistryPath();
  ASSERT_TRUE(path);
  ASSERT_TRUE(fs::WriteFile(*path, "{ damaged", 0644));
  const UnregisterDoneMsg done = Unregister({"alpha"});
  EXPECT_FALSE(done.result);
  auto text = fs::ReadFile(*path);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{ damaged");
}

// Inline, the outcome is on screen when Update returns; the file follows an unregistration.
TEST_F(DashboardRunnerTest, InlineActionsFinishInUpdate) {
  runner_.Respond("docker compose restart", FakeRunner::Exit(1));
  DashboardProgram program = Program(ActionMode::kInline);
  EXPECT_FALSE(program.Update(tui::RuneKey("j")));
  EXPECT_FALSE(program.Update(tui::RuneKey("s")));
  EXPECT_EQ(program.State().status, "Project 'beta' started successfully.");
  EXPECT_FALSE(program.Update(tui::RuneKey("r")));
  EXPECT_EQ(program.State().status, "Error restarting 'beta': exit status 1");
  EXPECT_FALSE(program.State().loading);
  EXPECT_EQ(runner_.Lines(), (Words{"docker compose up -d", "docker compose restart"}));
  EXPECT_EQ(runner_.Commands()[0].dir, Path("projects/beta"));

  EXPECT_FALSE(program.Update(tui::RuneKey("d")));
  EXPECT_EQ(program.State().status, "Project 'beta' unregistered from manager list.");
  EXPECT_EQ(FileNames(), (Words{"alpha", "gamma"}));
  EXPECT_NE(program.View().find("Project 'beta' unregistered"), std::string::npos);
  EXPECT_TRUE(program.Update(tui::RuneKey("q")).IsQuit());
  EXPECT_TRUE(program.Update(tui::EofMsg{}).IsQuit());
}

// In the background docker runs on the worker, not in Update; its message ends the loading.
TEST_F(DashboardRunnerTest, BackgroundActionRunsOnTheWorker) {
  DashboardProgram program = Program(ActionMode::kBackground);
  const tui::Cmd start = program.Update(tui::RuneKey("s"));
  ASSERT_EQ(start.GetKind(), tui::Cmd::Kind::kBackground);
  EXPECT_TRUE(program.State().loading);
  EXPECT_TRUE(runner_.Commands().empty());

  std::optional<tui::Msg> done = start.Work()();
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(runner_.Lines(), Words{"docker compose up -d"});
  EXPECT_FALSE(program.Update(done.value()));
  EXPECT_FALSE(program.State().loading);
  EXPECT_EQ(program.State().status, "Project 'alpha' started successfully.");
}

// ctrl+c while docker runs in the background reaches it through the command's interrupter;
// its end then quits, with the outcome on screen.
TEST_F(DashboardRunnerTest, CtrlCInterruptsTheRunningActionThenQuits) {
  // docker that runs until it is interrupted, then ends as a signal would end it.
  runner_.AnswerIf(
      [](const Command& command) { return command.program == "docker"; },
      [](const Command& command) {
        if (!command.interrupt) return FakeRunner::Reply{.error = Error("no interrupter")};
        while (command.interrupt->Requested() == 0) std::this_thread::yield();
        return FakeRunner::Reply{
            .error = Error("signal: " + std::to_string(command.interrupt->Requested()))};
      });
  DashboardProgram program = Program(ActionMode::kBackground);
  const tui::Cmd start = program.Update(tui::RuneKey("s"));
  ASSERT_EQ(start.GetKind(), tui::Cmd::Kind::kBackground);
  std::optional<tui::Msg> done;
  std::thread worker([&] { done = start.Work()(); });
  EXPECT_FALSE(program.Update(tui::RuneKey("j")));
  EXPECT_FALSE(program.Update(tui::Key(tui::KeyType::kCtrlC)));
  worker.join();
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(program.Update(*done).IsQuit());
  EXPECT_EQ(program.State().status, "Error starting 'alpha': signal: 2");
  EXPECT_EQ(program.State().cursor, 1);
  // Nothing runs any more: another ctrl+c quits at once.
  EXPECT_TRUE(program.Update(tui::Key(tui::KeyType::kCtrlC)).IsQuit());
}

// The program ending under a running action (the terminal hung up) interrupts its docker,
// which no longer hears the terminal; an action that has ended is left alone.
TEST_F(DashboardRunnerTest, StoppedInterruptsOnlyARunningAction) {
  DashboardProgram program = Program(ActionMode::kBackground);
  const tui::Cmd start = program.Update(tui::RuneKey("s"));
  ASSERT_EQ(start.GetKind(), tui::Cmd::Kind::kBackground);
  std::shared_ptr<Interrupter> handle;
  runner_.AnswerIf([](const Command& command) { return command.program == "docker"; },
                   [&handle](const Command& command) {
                     handle = command.interrupt;
                     return FakeRunner::Reply{};
                   });
  std::optional<tui::Msg> done = start.Work()();
  ASSERT_TRUE(handle);
  program.Stopped();
  EXPECT_EQ(handle->Requested(), SIGINT);

  DashboardProgram finished = Program(ActionMode::kBackground);
  const tui::Cmd again = finished.Update(tui::RuneKey("s"));
  done = again.Work()();
  finished.Update(*done);
  finished.Stopped();
  EXPECT_EQ(handle->Requested(), 0);
}

}  // namespace
}  // namespace orvik::screens

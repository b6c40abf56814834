/*
 * Runs the dashboard's loop and does the work its model asks for. A message goes through
 * screens::Update, Execute carries out the command that returns, and the outcome of finished work
 * comes back through Update as another message. In background mode `running_` holds the handle for
 * interrupting the compose child, from launch until its ComposeDoneMsg arrives.
 */
#include "screens/dashboard_runner.h"

#include <unistd.h>

#include <csignal>
#include <utility>

#include "config/registry.h"
#include "config/settings.h"
#include "routing/routing.h"
#include "screens/dashboard_view.h"
#include "tui/eof_reader.h"

namespace orvik::screens {

ComposeDoneMsg RunCompose(const RunComposeCmd& cmd, ProcessRunner& runner) {
  return ComposeDoneMsg{cmd.action, cmd.project, runner.Run(cmd.command)};
}

UnregisterDoneMsg Unregister(const UnregisterCmd& cmd) {
  // Another process may have removed it already; then there is nothing to write.
  Status result = config::UpdateRegistry(
      [&](config::Registry& current) { return current.Remove(cmd.project); });
  return UnregisterDoneMsg{cmd.project, std::move(result)};
}

DashboardProgram::DashboardProgram(DashboardModel model, ProcessRunner& runner, ActionMode mode)
    : model_(std::move(model)), runner_(runner), mode_(mode) {}

tui::Cmd DashboardProgram::Update(const tui::Msg& msg) {
  // The action has ended: nothing is left to interrupt.
  if (tui::MsgAs<ComposeDoneMsg>(msg)) running_.reset();
  return Execute(screens::Update(model_, msg));
}

std::string DashboardProgram::View() const { return screens::View(model_); }

void DashboardProgram::Stopped() {
  if (running_) running_->Interrupt(SIGINT);
}

tui::Cmd DashboardProgram::Execute(const DashboardCmd& cmd) {
  if (std::holds_alternative<QuitCmd>(cmd)) return tui::Quit();
  if (const auto* interrupt = std::get_if<InterruptCmd>(&cmd)) {
    if (running_) running_->Interrupt(interrupt->signal);
    return {};
  }
  if (const auto* unregister = std::get_if<UnregisterCmd>(&cmd)) {
    // The registry is updated on this thread, and the outcome goes straight back to the model.
    return Update(tui::MakeMsg(Unregister(*unregister)));
  }
  const auto* compose = std::get_if<RunComposeCmd>(&cmd);
  if (compose == nullptr) return {};
  // Blocks until compose ends, then feeds the result in directly; `running_` is not set, so there
  // is no handle to interrupt it by.
  if (mode_ == ActionMode::kInline) return Update(tui::MakeMsg(RunCompose(*compose, runner_)));
  // The work gets a copy: the model stays on the loop thread and may change meanwhile. Its
  // docker runs in a process group of its own that ctrl+c can reach through `running_`.
  RunComposeCmd work = *compose;
  running_ = std::make_shared<Interrupter>();
  // Must be set before `work` moves into the closure: both sides then refer to the same
  // Interrupter, and a signal sent from the loop thread reaches this run.
  work.command.interrupt = running_;
  // `runner` is captured by reference and has to outlive the background work.
  return tui::Background([&runner = runner_, work = std::move(work)]() -> std::optional<tui::Msg> {
    return tui::MakeMsg(RunCompose(work, runner));
  });
}

Status RunDashboard(ProcessRunner& runner, const routing::RunModes& modes) {
  Result<config::Registry> registry = config::LoadRegistry();
  if (!registry) return Fail(registry.error().Wrap("failed to load projects registry"));

  DashboardModel model = NewDashboardModel(std::move(*registry), config::kVersion);
  model.profile = tui::DetectProfile(STDOUT_FILENO);

  tui::FdReader standard_input(STDIN_FILENO);
  tui::EofTrackingReader eof_reader(standard_input);
  tui::ProgramOptions options;
  ActionMode mode = ActionMode::kBackground;
  if (modes.simulation) {
    options.input = &eof_reader;
    mode = ActionMode::kInline;
  }
  DashboardProgram dashboard(std::move(model), runner, mode);
  tui::Program program(dashboard, options);
  // In simulation the program reads through this reader, which in turn is given the program, so
  // the link is made once both exist and before Run starts.
  eof_reader.SetProgram(&program);

  ORVIK_TRY_WRAP(program.Run(), "failed to run dashboard");
  return Ok();
}

}  // namespace orvik::screens

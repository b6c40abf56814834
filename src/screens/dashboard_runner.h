// Runs the dashboard: loads the projects registry, puts the model on the program loop and
// carries out what its Update asks for, docker through a ProcessRunner and the registry file
// under its lock, sending each outcome back to the model as a message.
#pragma once

#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/process.h"
#include "routing/deps.h"
#include "screens/dashboard_update.h"
#include "tui/program.h"

namespace orvik::screens {

// Where Compose actions run. Inline blocks the loop until docker ends: scripted (simulation)
// runs use it, because the end of piped input stops the program at once and a background
// action's outcome would never reach the screen.
enum class ActionMode { kBackground, kInline };

// Runs the docker command of `cmd` to its end; the message says how it ended.
ComposeDoneMsg RunCompose(const RunComposeCmd& cmd, ProcessRunner& runner);

// Removes the project from the registry file, re-read under its lock so entries other
// processes wrote meanwhile stay; a name no longer there writes nothing. A damaged file is
// left as it is and its error is in the message.
UnregisterDoneMsg Unregister(const UnregisterCmd& cmd);

// The dashboard on the program loop. `runner` must outlive the program running this.
class DashboardProgram : public tui::Model {
 public:
  DashboardProgram(DashboardModel model, ProcessRunner& runner, ActionMode mode);

  // The model's Update, then its command carried out: a Compose action on a Background thread
  // (kBackground, its docker in a process group of its own that an InterruptCmd signals) or at
  // once (kInline), the registry file at once; an outcome known at once goes straight back into
  // Update.
  tui::Cmd Update(const tui::Msg& msg) override;
  std::string View() const override;
  // The program ended while an action still runs (a hang-up, SIGTERM): its docker, in a group
  // of its own, would not hear the terminal go away, and the program would wait for it.
  void Stopped() override;

  const DashboardModel& State() const { return model_; }

 private:
  tui::Cmd Execute(const DashboardCmd& cmd);

  DashboardModel model_;
  ProcessRunner& runner_;
  ActionMode mode_;
  std::shared_ptr<Interrupter> running_;  // the background action's, until its outcome arrives
};

// Runs the dashboard on the terminal (key input from the terminal, drawn inline). In simulation
// mode (modes.simulation) keys come from standard input through an EofTrackingReader, so piped
// input that ends quits it, and Compose actions run inline. Compose actions run through `runner`.
// Errors: "failed to load projects registry: CAUSE", "failed to run dashboard: CAUSE".
Status RunDashboard(ProcessRunner& runner, const routing::RunModes& modes);

}  // namespace orvik::screens

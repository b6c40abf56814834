// The dashboard's reaction to keys and to the outcomes of its work: one switch on the message.
// Update never runs docker nor writes the registry file; it returns that work as a
// DashboardCmd, which the runner carries out and answers with a message.
#pragma once

#include <string>
#include <variant>

#include "platform/error.h"
#include "platform/process.h"
#include "screens/dashboard_model.h"
#include "tui/message.h"

namespace orvik::screens {

enum class ComposeAction { kStart, kStop, kRestart };

// Run `command` ("docker compose ..." in the project's folder) for the project named `project`.
struct RunComposeCmd {
  ComposeAction action;
  std::string project;
  Command command;
  bool operator==(const RunComposeCmd&) const = default;
};

// Remove the project named `project` from the registry file.
struct UnregisterCmd {
  std::string project;
  bool operator==(const UnregisterCmd&) const = default;
};

// End the program.
struct QuitCmd {
  bool operator==(const QuitCmd&) const = default;
};

// What one message asks for; std::monostate is nothing.
using DashboardCmd = std::variant<std::monostate, QuitCmd, RunComposeCmd, UnregisterCmd>;

// How a RunComposeCmd ended: Ok, or the runner's error ("exit status 1", "exec: ...").
struct ComposeDoneMsg {
  ComposeAction action;
  std::string project;
  Status result;
};

// How an UnregisterCmd ended: Ok, or the registry's error.
struct UnregisterDoneMsg {
  std::string project;
  Status result;
};

// Reacts to one message:
//   q, ctrl+c      QuitCmd, even while an action runs
//   up/k, down/j   move the selection, stopping at either end
//   s, x, r        start, stop or restart the selected project: the loading state with
//                  "Starting project 'P'..." and the like, and a RunComposeCmd. A project
//                  folder that is not absolute is refused in the status bar instead, since
//                  Compose would act on whatever the current directory holds.
//   d              takes the selected project off the list (the first of that name) and
//                  returns an UnregisterCmd; the selection stays inside the shorter list
//   EofMsg         QuitCmd
//   WindowSizeMsg  kept for View
//   ComposeDoneMsg, UnregisterDoneMsg   the outcome's line in the status bar ("Error
//                  starting 'P': CAUSE", "Error deleting registry entry: CAUSE" on failure)
// While an action runs every other key is ignored, so two actions never overlap and the
// selection cannot move under the running one. Keys do nothing on an empty list.
DashboardCmd Update(DashboardModel& m, const tui::Msg& msg);

}  // namespace orvik::screens

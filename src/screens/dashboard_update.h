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

// Send `signal` to the running docker and its helpers (SIGINT first, SIGKILL when asked again).
// Its end comes back as the action's ComposeDoneMsg.
struct InterruptCmd {
  int signal;
  bool operator==(const InterruptCmd&) const = default;
};

// What one message asks for; std::monostate is nothing.
using DashboardCmd =
    std::variant<std::monostate, QuitCmd, RunComposeCmd, UnregisterCmd, InterruptCmd>;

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
//   q, ctrl+c      QuitCmd
//   up/k, down/j   move the selection, stopping at either end; the table's window follows it
//   s, x, r        start, stop or restart the selected project: the loading state with
//                  "Starting project 'P'..." and the like, and a RunComposeCmd. A project
//                  folder that is not absolute is refused in the status bar instead, since
//                  Compose would act on whatever the current directory holds.
//   d              takes the selected project off the list (the first of that name) and
//                  returns an UnregisterCmd; the selection stays inside the shorter list
//   EofMsg         QuitCmd
//   WindowSizeMsg  kept for View
//   ComposeDoneMsg, UnregisterDoneMsg   the outcome's line in the status bar ("Error
//                  starting 'P': CAUSE", "Error deleting registry entry: CAUSE" on failure),
//                  for the project the action ran for
// While an action runs, s, x, r and d are ignored, so two actions never overlap and the list
// cannot change under the running one; the selection still moves. q (or the end of input)
// then waits for the action: its outcome is shown and QuitCmd follows. ctrl+c interrupts it
// (InterruptCmd with SIGINT, SIGKILL from the second press on) and quits once it has ended.
// Keys do nothing on an empty list.
DashboardCmd Update(DashboardModel& m, const tui::Msg& msg);

}  // namespace orvik::screens

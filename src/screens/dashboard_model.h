// The projects dashboard's state: every registered project in a table, the selected one's
// details, and single keys that start, stop or restart its Compose stack or forget it.
//
// Like the wizard's model, a plain value: Update (dashboard_update.h) changes it and returns the
// work to do as data, View (dashboard_view.h) draws it, and the runner (dashboard_runner.h)
// does that work, docker and the registry file, and sends the outcome back as a message.
#pragma once

#include <string>

#include "config/registry.h"
#include "tui/style.h"

namespace orvik::screens {

inline constexpr const char* kDashboardWelcome =
    "Welcome to ERPNext Projects Manager. Press keys to control projects.";

struct DashboardModel {
  config::Registry registry;  // the projects shown; Update changes this copy, never the file
  int cursor = 0;             // index of the selected project
  std::string status = kDashboardWelcome;  // the status bar's text
  bool loading = false;                    // a Compose action is running
  bool quit_after_action = false;          // q or ctrl+c came while it ran: quit once it ends
  int interrupts = 0;                      // ctrl+c presses while the action runs
  int top = 0;  // the first project the table shows; kept so the window moves only when needed
  std::string cli_version;
  tui::ColorProfile profile = tui::ColorProfile::kNone;  // how View colours (none: plain text)
  int width = 0;  // terminal size from WindowSizeMsg; 0 = unknown
  int height = 0;
};

// The model at its start: first project selected, the welcome line in the status bar.
DashboardModel NewDashboardModel(config::Registry registry, std::string cli_version);

}  // namespace orvik::screens

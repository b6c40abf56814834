/*
 * Puts the terminal dashboard into the command tree; its handler takes no arguments or flags and
 * hands over just the process runner and the run modes.
 */
#include "cli/commands.h"
#include "screens/dashboard_runner.h"

namespace orvik::cli {

namespace {
Status RunDashboard(Context& context) {
  return screens::RunDashboard(context.deps.runner, context.deps.modes);
}
}  // namespace

void RegisterDashboardCommand(Command& root) {
  root.Add({
      .usage = "dashboard",
      .short_help = "Launch interactive TUI dashboard to manage multiple ERPNext projects",
      .args = ArgRule::None(),
      .handler = RunDashboard,
  });
}

}  // namespace orvik::cli

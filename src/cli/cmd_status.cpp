/*
 * Prints the state of the current project, as text or JSON; like the list command, it passes the
 * choice of format down and returns the status it gets back.
 */
#include "cli/commands.h"
#include "site/status.h"

namespace orvik::cli {

namespace {
Status RunStatus(Context& context) {
  return site::PrintStatus(context.deps, context.flags.Bool("json"));
}
}  // namespace

void RegisterStatusCommand(Command& root) {
  root.Add({
      .usage = "status",
      .short_help = "Show the services, site address and state of the current project",
      .args = ArgRule::None(),
      .flags = {{.name = "json", .type = FlagType::kBool, .help = "Print the status as JSON"}},
      .handler = RunStatus,
  });
}

}  // namespace orvik::cli

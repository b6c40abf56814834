/*
 * Stops the services of the current project.
 */
#include "cli/commands.h"
#include "site/container.h"

namespace orvik::cli {

namespace {
// Positional arguments are ignored.
Status RunStop(Context& context) { return site::Stop(context.deps); }
}  // namespace

void RegisterStopCommand(Command& root) {
  // Declares no argument rule, so the default kAny applies and extra words are accepted.
  root.Add({
      .usage = "stop",
      .short_help = "Stop the running project environment services",
      .handler = RunStop,
  });
}

}  // namespace orvik::cli

#include "cli/commands.h"

namespace orvik::cli {

namespace {
// Positional arguments are ignored.
Status RunStop(Context& context) { return NotAvailableYet(context); }
}  // namespace

void RegisterStopCommand(Command& root) {
  root.Add({
      .usage = "stop",
      .short_help = "Stop the running project environment services",
      .handler = RunStop,
  });
}

}  // namespace orvik::cli

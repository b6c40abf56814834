#include "cli/commands.h"

namespace orvik::cli {

namespace {
// Positional arguments are ignored.
Status RunRun(Context& context) { return NotAvailableYet(context); }
}  // namespace

void RegisterRunCommand(Command& root) {
  root.Add({
      .usage = "run",
      .short_help = "Run the project environment provisioning",
      .flags = {{.name = "dry-run",
                 .type = FlagType::kBool,
                 .help = "Show commands to run without executing them"}},
      .handler = RunRun,
  });
}

}  // namespace orvik::cli

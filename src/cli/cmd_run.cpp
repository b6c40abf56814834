#include "cli/commands.h"
#include "provision/provision.h"

namespace orvik::cli {

namespace {
// Positional arguments are ignored, and ORVIK_DRY_RUN does not make this a dry run: only the
// flag does.
Status RunRun(Context& context) {
  auto dry_run = context.flags.Bool("dry-run") ? provision::DryRun::kYes : provision::DryRun::kNo;
  return provision::RunProvisioning(context.deps, dry_run,
                                    provision::ConsoleOptions(context.deps.console));
}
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

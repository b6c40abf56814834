/*
 * Verifies the configuration of a project folder; without an argument it checks ".", the folder
 * the command was started in.
 */
#include "cli/commands.h"
#include "site/verify.h"

namespace orvik::cli {

namespace {
Status RunVerify(Context& context) {
  return site::Verify(context.deps, context.args.empty() ? "." : context.args[0]);
}
}  // namespace

void RegisterVerifyCommand(Command& root) {
  root.Add({
      .usage = "verify [project_dir]",
      .short_help = "Verify project environment configuration and docker compose consistency",
      .args = ArgRule::AtMost(1),
      .handler = RunVerify,
  });
}

}  // namespace orvik::cli

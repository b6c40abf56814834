#include "cli/commands.h"

namespace orvik::cli {

namespace {
Status RunResetPassword(Context& context) { return NotAvailableYet(context); }
}  // namespace

void RegisterResetPasswordCommand(Command& root) {
  root.Add({
      .usage = "reset-password [new_password]",
      .short_help = "Reset the Administrator password for the current project",
      .args = ArgRule::AtMost(1),
      .handler = RunResetPassword,
  });
}

}  // namespace orvik::cli

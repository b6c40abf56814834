/*
 * Resets the Administrator password of the current project, using the optional argument as the new
 * one.
 */
#include <optional>

#include "cli/commands.h"
#include "site/settings.h"

namespace orvik::cli {

namespace {
Status RunResetPassword(Context& context) {
  // Stays nullopt without an argument, so ResetPassword can tell "none given" from a typed but
  // empty password.
  std::optional<std::string> password;
  if (!context.args.empty()) password = context.args[0];
  return site::ResetPassword(context.deps, password);
}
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

/*
 * Offers the "github" group, whose login command passes the given token on to the apps code.
 */
#include "apps/github.h"
#include "cli/commands.h"

namespace orvik::cli {

namespace {
// Positional arguments are ignored.
Status RunGithubLogin(Context& context) {
  return apps::GitHubLogin(context.deps, context.flags.String("token"));
}
}  // namespace

void RegisterGithubCommands(Command& root) {
  Command& github =
      root.Add({.usage = "github", .short_help = "Manage GitHub integration settings"});
  // The token is declared required and without a default, so the handler reads it without asking
  // Changed first.
  github.Add({
      .usage = "login",
      .short_help = "Log in to GitHub using a Personal Access Token (PAT)",
      .flags = {{.name = "token", .required = true, .help = "GitHub Personal Access Token (PAT)"}},
      .handler = RunGithubLogin,
  });
}

}  // namespace orvik::cli

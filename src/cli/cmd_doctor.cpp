/*
 * Diagnoses the current project, with an extra GitHub token check on request. The check is passed
 * along as a callback, so the site code needs no knowledge of how tokens are stored or verified.
 */
#include "apps/github.h"
#include "apps/token.h"
#include "cli/commands.h"
#include "site/doctor.h"

namespace orvik::cli {

namespace {
Status RunDoctor(Context& context) {
  site::DoctorOptions options{.online = context.flags.Bool("online")};
  // The token is read only when it is going to be checked.
  if (options.online) {
    std::string token = apps::LoadDecryptedToken();
    // With no token to check, the callback stays unset even under --online.
    if (!token.empty()) {
      // The token is captured by copy because the local ends with this block, before RunDoctor
      // gets the options; deps is captured by reference and outlives that call.
      options.check_github_token = [&deps = context.deps, token] {
        return apps::VerifyGitHubToken(deps, token);
      };
    }
  }
  return site::RunDoctor(context.deps, context.flags.Bool("json"), options);
}
}  // namespace

void RegisterDoctorCommand(Command& root) {
  root.Add({
      .usage = "doctor",
      .short_help = "Diagnose the current project: docker, files, port, stack, database, site",
      .args = ArgRule::None(),
      .flags = {{.name = "json", .type = FlagType::kBool, .help = "Print the verdicts as JSON"},
                {.name = "online",
                 .type = FlagType::kBool,
                 .help = "Also check that GitHub accepts the stored token"}},
      .handler = RunDoctor,
  });
}

}  // namespace orvik::cli

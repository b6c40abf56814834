/*
 * Turns the many flags of "new" into one CreateOptions value and starts project creation with the
 * standard steps. The handler checks and prompts for nothing itself: whatever was left out travels
 * on as the flag's default. Two small helpers keep the long flag list readable.
 */
#include <utility>

#include "cli/commands.h"
#include "config/settings.h"
#include "project/create.h"
#include "project/standard_steps.h"

namespace orvik::cli {

namespace {

Status RunNew(Context& context) {
  const FlagValues& f = context.flags;
  // Every name read here must match a flag declared in RegisterNewCommand below, because
  // FlagValues aborts the process on an undeclared one. An option added here therefore needs its
  // flag in the same change.
  const project::CreateOptions options{
      .dir = context.args.at(0),
      .name = f.String("name"),
      .port = f.Int("port"),
      .local = f.Bool("local"),
      .staging = f.Bool("staging"),
      .production = f.Bool("production"),
      .host_name = f.String("host-name"),
      .admin_password = f.String("admin-password"),
      .apps = f.String("apps"),
      .image = f.String("image"),
      .version = f.String("version"),
      .auto_check_version = f.Bool("auto-check-version"),
      .run = f.Bool("run"),
      .github_token = f.String("github-token"),
      .ssh_key = f.String("ssh-key"),
  };
  // The steps are passed in as an argument, so CreateProject works with whatever list its caller
  // supplies.
  return project::CreateProject(context.deps, options, project::StandardSteps(context.deps));
}

// Needs no default_value: FlagValues falls back to false when the default text does not parse as a
// bool.
Flag Bool(std::string name, std::string help) {
  return {.name = std::move(name), .type = FlagType::kBool, .help = std::move(help)};
}
// Leaves the type out because kString is the default of Flag.
Flag Text(std::string name, std::string help) {
  return {.name = std::move(name), .help = std::move(help)};
}
}  // namespace

void RegisterNewCommand(Command& root) {
  // Built apart from the list because Text has no parameter for path_value, which makes completion
  // offer file names.
  Flag ssh_key = Text("ssh-key",
                      "Path to SSH key file or directory — mounted into containers during --run "
                      "(e.g. ~/.ssh or ~/.ssh/id_rsa)");
  ssh_key.path_value = true;
  // The port default of "0" reaches CreateOptions as 0, and the handler does not ask Changed, so
  // an omitted port and a typed --port 0 look the same to CreateProject. The image and version
  // defaults appear just in the help texts; the flags themselves declare none. The order of the
  // flags is free, since lookups go by name and AllFlags sorts its copy.
  root.Add({
      .usage = "new <project_dir>",
      .short_help = "Create a new project environment configuration",
      .long_help = "Create a new ERPNext project environment.\n\n"
                   "Examples:\n"
                   "  # Fully non-interactive (agent/CI-friendly):\n"
                   "  orvik new myproject --local --name \"My Company\" --port 8123\n\n"
                   "  # Partial flags - only missing fields will be prompted:\n"
                   "  orvik new myproject --local --port 8123\n\n"
                   "  # Interactive TUI wizard (no flags):\n"
                   "  orvik new myproject",
      .args = ArgRule::Exactly(1),
      .flags =
          {
              Bool("run", "Run provisioning after creation"),
              Text("name", "Company name (required for non-interactive mode)"),
              {.name = "port",
               .type = FlagType::kInt,
               .default_value = "0",
               .help = "Host machine port (required for non-interactive mode)"},
              Bool("local", "Use local environment (required for non-interactive mode)"),
              Bool("staging", "Use staging environment"),
              Bool("production", "Use production environment"),
              Text("host-name", "Site host name (e.g. http://localhost:8123)"),
              Text("admin-password", "Admin account password (auto-generated if omitted)"),
              Text("apps",
                   "Comma-separated list of apps to install (e.g. hrms,payments,crm or "
                   "appname:https://repo)"),
              Text("image",
                   "Docker image name (default: " + config::settings::DefaultImage() + ")"),
              Text("version", "Docker image tag/version (default: 1.0.0)"),
              Bool("auto-check-version",
                   "Enable auto-check for new versions of ERPNext and Frappe"),
              Text("github-token",
                   "GitHub Personal Access Token (PAT) — saved for authenticating private repo "
                   "clones during --run"),
              ssh_key,
          },
      .handler = RunNew,
  });
}

}  // namespace orvik::cli

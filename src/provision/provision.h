// The provisioning driver behind `orvik run` and `orvik new --run`: it turns a project directory
// that holds a configuration into a running ERPNext site, and on later runs only refreshes the
// generated files, starts the stack and re-applies the source patches.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/project.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/process.h"
#include "provision/patches.h"
#include "routing/deps.h"

namespace orvik::provision {

// Only print the fixed listing of what a first run would do, or really provision.
enum class DryRun { kNo, kYes };

// Every wait of the run (database probes, the patches' file looks) pauses through deps.clock.
struct Options {
  // Standard output is a terminal: the waits show one live line with the attempt count and
  // the seconds elapsed, erased when the wait ends. Off, the output is the plain lines only.
  bool live_progress = false;
};

// The options of a run on `console`: live progress when its output is a terminal.
inline Options ConsoleOptions(const Console& console) {
  return {.live_progress = console.IsTerminal(ConsoleStream::kOutput)};
}

using config::kSiteMarker;
using config::kSiteName;
// At most this many database probes per wait, one second apart.
inline constexpr int kDatabaseProbes = 60;

// Provisions the project in deps.project_dir. Progress goes to the console's output, warnings to
// its errors, and the two yes/no questions (image fallback, database recovery) are asked on it;
// child processes run through deps.runner, on the route of deps.modes, and write to the console
// where their step says so. `dry_run` is the command's own choice (not deps.modes.dry_run: `run`
// takes it from its flag only).
// The first error ends the run; its texts ("<cause>" is the error beneath):
//   "no configuration found: <cause>", "docker not found in PATH", "docker compose is not
//   available (run 'docker compose version' to verify)", "Docker daemon is not running",
//   "failed to generate compose.yml: <cause>",
//   "failed to generate local Dockerfile and resources: <cause>",
//   "docker compose up failed: <cause>", "docker compose build failed: <cause>",
//   "docker compose up retry failed: <cause>", "bench not found in PATH",
//   "provisioning aborted: database root access denied",
//   "failed to restart containers: <cause>",
//   "failed to back up the existing site before re-creating it: <cause>",
//   "bench new-site failed: <cause>", "bench install-app erpnext failed: <cause>",
//   "failed to resolve repository URL for app <name>: <cause>",
//   "bench get-app <name> failed: <cause>", "bench migrate failed: <cause>",
//   "failed to write .site-initialized flag: <cause>".
// Declining the image fallback is a success that stops the run.
Status RunProvisioning(const routing::Deps& deps, DryRun dry_run, const Options& options);

using config::HasLocalSitesDir;

// The fixed dry-run listing for `cfg`: 13 lines plus two per app.
std::string DryRunListing(const config::Config& cfg);

// Whether the lower-cased error output of a failed "docker compose up -d" says that the image
// cannot be pulled (so building it locally may help).
bool ImageAccessProblem(std::string_view lowered_error_output);
// Whether a failed database probe's output says that the root password was refused.
bool DatabaseAccessDenied(std::string_view probe_output);

// The locale defaults a new site gets, each run as "bench --site frontend execute CALL": the
// system settings, then the languages.
std::span<const std::string_view> SettingsCalls();
std::span<const std::string_view> LanguageCalls();

// The name of the site alias link made from the configured host name.
struct SiteAlias {
  enum class Kind {
    kNone,    // no alias wanted: no host name, or a local one (localhost, 127.0.0.1, frontend)
    kLink,    // link `name` -> frontend
    kUnsafe,  // the host name holds a path or names no plain entry: no link, and a warning
  };
  Kind kind = Kind::kNone;
  std::string name;
};
// The host without an "http://" then "https://" prefix, cut at the first ":" and then at the
// first "/".
SiteAlias DeriveSiteAlias(std::string_view host_name);

}  // namespace orvik::provision

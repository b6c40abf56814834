// The provisioning driver behind `orvik run` and `orvik new --run`: it turns a project directory
// that holds a configuration into a running ERPNext site, and on later runs only refreshes the
// generated files, starts the stack and re-applies the source patches.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/project.h"
#include "platform/error.h"
#include "platform/process.h"
#include "provision/patches.h"

namespace orvik::provision {

// Only print the fixed listing of what a first run would do, or really provision.
enum class DryRun { kNo, kYes };

struct Options {
  // Every wait of the run (database probes, the patches' file looks) pauses through this; tests
  // pass one that returns at once.
  Pause pause = SleepPause;
  // Standard output is a terminal: the waits show one live line with the attempt count and
  // the seconds elapsed, erased when the wait ends. Off, the output is the plain lines only.
  bool live_progress = false;
};

// The options of a real run on `out`: real pauses, live progress when `out` is the process's
// standard output and that is a terminal.
Options ConsoleOptions(const std::ostream& out);

using config::kSiteName;
inline constexpr const char* kSiteMarker = ".site-initialized";
// At most this many database probes per wait, one second apart.
inline constexpr int kDatabaseProbes = 60;

// Provisions the project in `project_dir`. Progress goes to `out`, warnings to `err`, the two
// yes/no questions (image fallback, database recovery) read one answer each from `in`; child
// processes run through `runner` and write to the console where their step says so.
// The first error ends the run; its texts:
//   "no configuration found: %w", "docker not found in PATH", "docker compose is not available
//   (run 'docker compose version' to verify)", "Docker daemon is not running",
//   "failed to generate compose.yml: %w", "failed to generate local Dockerfile and resources: %w",
//   "docker compose up failed: %w", "docker compose build failed: %w",
//   "docker compose up retry failed: %w", "bench not found in PATH",
//   "provisioning aborted: database root access denied", "failed to restart containers: %w",
//   "failed to back up the existing site before re-creating it: %w", "bench new-site failed: %w",
//   "bench install-app erpnext failed: %w", "failed to resolve repository URL for app %s: %w",
//   "bench get-app %s failed: %w", "bench migrate failed: %w",
//   "failed to write .site-initialized flag: %w".
// Declining the image fallback is a success that stops the run.
Status RunProvisioning(const std::string& project_dir, DryRun dry_run, ProcessRunner& runner,
                       std::ostream& out, std::ostream& err, std::istream& in,
                       const Options& options);

using config::HasLocalSitesDir;

// The fixed dry-run listing for `cfg`: 13 lines plus two per app.
std::string DryRunListing(const config::Config& cfg);

// Whether the lower-cased error output of a failed "docker compose up -d" says that the image
// cannot be pulled (so building it locally may help).
bool ImageAccessProblem(std::string_view lowered_error_output);
// Whether a failed database probe's output says that the root password was refused.
bool DatabaseAccessDenied(std::string_view probe_output);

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

// The answer to a yes/no question.
enum class Answer {
  kNoInput,  // the read failed or returned nothing
  kNo,       // anything that does not begin with "y" after trimming and lower-casing
  kYes,
};
// Writes `question` (ending in "(y/n): ", no line end) to `out` and reads one answer: a single
// read of at most 128 bytes from `in` (from file descriptor 0 directly when `in` is std::cin, so
// nothing typed ahead is swallowed into a buffer).
Answer AskYesNo(std::ostream& out, std::istream& in, std::string_view question);

}  // namespace orvik::provision

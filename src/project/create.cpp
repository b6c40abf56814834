/*
 * Turns the options of a new project into a saved configuration on disk, then registers the folder
 * and, on request, provisions it. CreateProject drives the order: folder checks, environment flag,
 * configuration, folder creation, save, registration, provisioning. Nothing is written to the
 * project folder until a complete configuration exists, so a refused flag or an abandoned wizard
 * leaves it as it was. Errors travel up as Results; a step that has already told the user what
 * happened returns an ExitRequest carrying only the exit code. Saving credentials and registering
 * are best effort and do not stop the run.
 */
#include "project/create.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "apps/token.h"
#include "config/registry.h"
#include "config/ssh_key.h"
#include "platform/exit.h"
#include "platform/fs.h"
#include "project/config_from_flags.h"
#include "project/directory.h"
#include "routing/routing.h"
#include "screens/wizard_runner.h"
#include "store/project_files.h"

namespace orvik::project {
namespace {

// Saturates instead of truncating, so an oversized port cannot wrap into a plausible one:
// 4294975376 (2^32 + 8080) would typically narrow to 8080, but here becomes INT_MAX and stays out
// of range for a port.
int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

Result<std::string> EnvironmentName(const CreateOptions& o) {
  // Each bool counts as 0 or 1, so --local with --production gives 2 and is refused rather than
  // settled by the order of the checks below.
  const int given = int{o.local} + int{o.staging} + int{o.production};
  if (given > 1) {
    return Fail("only one of --local, --staging, or --production can be specified");
  }
  if (o.local) return std::string("local");
  if (o.staging) return std::string("staging");
  if (o.production) return std::string("production");
  // Empty means no environment flag was given, which sends ObtainConfig to the wizard.
  return std::string();
}

// None when the folder holds no configuration. One that is there but cannot be loaded is an
// error: taking it for none would save new database passwords over the site's.
Result<std::optional<config::Config>> ExistingConfig(const std::string& dir) {
  auto loaded = config::LoadConfig(dir);
  if (loaded) return std::optional<config::Config>(std::move(*loaded));
  if (loaded.error().IsNotExist()) return std::optional<config::Config>();
  return Fail(loaded.error());
}

// Flags, or the wizard when the flags leave a company name, port or environment open.
Result<config::Config> ObtainConfig(const CreateOptions& o, const std::string& environment,
                                    const CreateSteps& steps, Console& console,
                                    const routing::RunModes& modes) {
  auto found = ExistingConfig(o.dir);
  if (!found) return Fail(found.error());
  const std::optional<config::Config>& existing = *found;
  const int port = ClampToInt(o.port);
  // Tests the raw 64-bit port, where 0 stands for "not given". Clamping never turns a nonzero port
  // into 0, so this test and the clamped value agree.
  if (!o.name.empty() && o.port != 0 && !environment.empty()) {
    auto built = BuildConfigFromFlags(existing,
                                      {.company = o.name,
                                       .host_name = o.host_name,
                                       .port = port,
                                       .environment = environment,
                                       .admin_password = o.admin_password,
                                       .image = o.image,
                                       .version = o.version,
                                       .apps = o.apps,
                                       .auto_check_version = o.auto_check_version},
                                      console);
    if (!built) return Fail(built.error().Wrap("failed to build configuration"));
    return built;
  }
  // The wizard draws frames and reads keys: on a pipe or a file it would leave escape codes
  // behind and wait for keys nobody types. Simulation runs read scripted keys on purpose.
  if (!modes.simulation &&
      !(console.IsTerminal(ConsoleStream::kInput) && console.IsTerminal(ConsoleStream::kOutput))) {
    return Fail(
        "no terminal for the setup wizard: give --name, --port and one of --local, --staging or "
        "--production, or run orvik new in a terminal");
  }
  // Pushes out buffered text before the wizard takes over the screen.
  console.Out().flush();
  auto result = steps.run_wizard(fs::Base(o.dir), existing,
                                 {.name = o.name,
                                  .port = port,
                                  .has_port = o.port != 0,
                                  .env = environment,
                                  .auto_check_version = o.auto_check_version,
                                  .simulation = modes.simulation});
  // Leaving the wizard is the user's choice, not a failure, so it becomes exit code 0.
  // CreateProject still sees an error and stops before it creates or saves anything.
  if (!result && result.error().Is(screens::ErrWizardAborted())) {
    console.Out() << "goodbye\n";
    console.Out().flush();
    return Fail(ExitRequest(0));
  }
  return result;
}

// Registration is a convenience for the dashboard: a project that cannot be registered is
// still a good project, so every failure here is passed over.
void RegisterNewProject(const std::string& dir, const config::Config& cfg) {
  auto registry = config::LoadRegistry();
  if (!registry) return;
  // The entry needs an absolute path: a relative one would only hold from the directory this
  // command ran in.
  auto path = fs::Abs(dir);
  if (!path) return;
  std::vector<std::string> apps;
  for (const config::App& app : cfg.apps) apps.push_back(app.name);
  (void)registry->RegisterProject(fs::Base(*path), *path, cfg.host_name, "", cfg.port, apps, Now());
}

// A failed save only warns, so provisioning still goes ahead.
void StoreToken(const std::string& token, Console& console) {
  if (auto saved = apps::SaveEncryptedToken(token); !saved) {
    console.Warn("failed to save GitHub token: " + saved.error().Text());
    return;
  }
  console.Out() << "✓ GitHub token saved.\n";
}

void StoreSSHKeyPath(const std::string& typed, Console& console) {
  // The tilde is expanded first; made absolute as typed, "~/key" would name a folder called "~"
  // under the current directory.
  auto path = fs::Abs(fs::ExpandTilde(typed));
  if (!path) {
    console.Warn("invalid SSH key path: " + path.error().Text());
    return;
  }
  struct stat info;
  // stat follows symbolic links, so a link whose target is gone is turned down here and its path
  // is not saved.
  if (::stat(path->c_str(), &info) != 0) {
    console.Warn("SSH key path does not exist: " + *path);
    return;
  }
  if (auto saved = config::SaveSSHKeyPath(*path); !saved) {
    console.Warn("failed to save SSH key path: " + saved.error().Text());
    return;
  }
  console.Out() << "✓ SSH key path saved: " << *path << "\n";
}

// Runs only when options.run is set, and is the one place the token and key path are stored. The
// dry-run mode is handed to run_provisioning alone; the two saves do not consult it. A
// provisioning failure gives exit code 1 but leaves the saved, registered project in place.
Status Provision(const CreateOptions& o, const CreateSteps& steps, Console& console,
                 const routing::RunModes& modes) {
  if (!o.github_token.empty()) StoreToken(o.github_token, console);
  if (!o.ssh_key.empty()) StoreSSHKeyPath(o.ssh_key, console);
  console.Out().flush();
  if (auto done = steps.run_provisioning(o.dir, modes.dry_run); !done) {
    console.Err() << "Provisioning failed: " << done.error().Text() << "\n";
    return Fail(ExitRequest(1));
  }
  return Ok();
}

}  // namespace

Status CreateProject(const routing::Deps& deps, const CreateOptions& options,
                     const CreateSteps& steps) {
  Console& console = deps.console;
  routing::MockBenchInjector(deps.modes);
  if (IsInvalidDirName(options.dir)) return Fail(ExitRequest(1));
  ORVIK_TRY(CheckProjectDirName(options.dir));
  if (IsNotEmpty(options.dir)) {
    // Only an explicit yes continues; any other answer ends the command successfully with the
    // folder untouched.
    if (console.AskYesNo("Directory is not empty. Overwrite existing files? (y/n): ") !=
        Answer::kYes) {
      return Ok();
    }
  }
  auto environment = EnvironmentName(options);
  if (!environment) return Fail(environment.error());
  auto cfg = ObtainConfig(options, *environment, steps, console, deps.modes);
  if (!cfg) return Fail(cfg.error());
  // Comes after ObtainConfig so that a failure there leaves no empty folder behind.
  if (auto made = fs::MkdirAll(options.dir, 0755); !made) {
    console.Err() << "Error creating directory: " << made.error().Text() << "\n";
    return Fail(ExitRequest(1));
  }
  RemoveSaveLeftovers(options.dir);
  // Saved before registering, so a project whose configuration could not be written is not entered
  // in the registry.
  if (auto saved = store::SaveConfig(options.dir, *cfg); !saved) {
    console.Err() << "Error saving config: " << saved.error().Text() << "\n";
    return Fail(ExitRequest(1));
  }
  RegisterNewProject(options.dir, *cfg);
  console.Out() << "\n✓ Project created at " << options.dir << "\n";
  if (!options.run) return Ok();
  return Provision(options, steps, console, deps.modes);
}

}  // namespace orvik::project

#include "site/settings.h"

#include <fmt/format.h>

#include <vector>

#include "config/config.h"
#include "config/password.h"
#include "config/registry.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "routing/attach.h"
#include "routing/routing.h"
#include "routing/stack.h"
#include "site/paths.h"
#include "store/project_files.h"

namespace orvik::site {
namespace {

using routing::Attach;
using routing::RunAttached;

constexpr size_t kMinPasswordLength = 4;

// The line a dry run shows for a bench command, always the container's form whatever the routing
// would pick: "[Dry-Run] docker compose exec -T backend bench <args...>".
std::string DryRunBenchLine(const std::vector<std::string>& args) {
  return routing::DryRunLine(
      routing::BenchCommand(routing::Route::kContainer, routing::Terminal::kNone, "", args));
}

// A bench command of the site, without a terminal, where the run modes send it.
Command SiteBench(const routing::Deps& deps, const std::vector<std::string>& args) {
  return routing::BenchCommand(routing::RouteFor(deps.modes), routing::Terminal::kNone,
                               deps.project_dir, args);
}

Result<config::Config> LoadProject(const std::string& project_dir) {
  auto cfg = config::LoadConfig(project_dir);
  if (!cfg) return Fail(cfg.error().Wrap("no configuration found in the current directory"));
  return cfg;
}

Status SaveProject(const std::string& project_dir, config::Config& cfg) {
  ORVIK_TRY_WRAP(store::SaveConfig(project_dir, cfg), "failed to save updated config");
  return Ok();
}

Status CheckHostName(const std::string& host_name) {
  if (host_name.empty()) return Fail("hostname cannot be empty");
  if (!host_name.starts_with("http://") && !host_name.starts_with("https://")) {
    return Fail("invalid hostname format: must start with 'http://' or 'https://'");
  }
  return Ok();
}

// The registry is a convenience for the dashboard: a missing or damaged registry must not fail
// a host name change that the project itself already recorded.
void UpdateRegistryHostName(const std::string& project_dir, const std::string& host_name) {
  auto abs = fs::Abs(project_dir);
  if (!abs) return;
  (void)config::SetProjectHostName(fs::Base(*abs), host_name);
}

Status ApplyHostName(const routing::Deps& deps, const std::string& host_name) {
  const std::string& project_dir = deps.project_dir;
  ProcessRunner& runner = deps.runner;
  std::ostream& out = deps.console.Out();
  std::vector<std::string> args{"--site", kSiteName, "set-config", "host_name", host_name};
  // nginx reads the host name from the frontend's environment: only a recreated container has
  // the new one.
  const std::vector<std::string> frontend{"frontend"};
  if (deps.modes.dry_run) {
    out << DryRunBenchLine(args) << "\n"
        << routing::DryRunLine(routing::ApplyCommand(project_dir, frontend)) << "\n";
    return Ok();
  }
  ORVIK_TRY_WRAP(RunAttached(runner, SiteBench(deps, args), Attach::kOutput, out),
                 "failed to update site host_name in container");
  // The new name is stored and set in the site; a frontend that is down, or fails to be
  // recreated now, picks it up on its next start.
  (void)routing::ApplyToRunning(runner, project_dir, frontend, out,
                                "Restarting frontend container to apply Nginx changes...");
  return Ok();
}

}  // namespace

Status ResetPassword(const routing::Deps& deps, const std::optional<std::string>& password) {
  auto cfg = LoadProject(deps.project_dir);
  if (!cfg) return Fail(cfg.error());
  std::string new_password = password ? *password : config::GenerateRandomPassword();
  if (new_password.size() < kMinPasswordLength) {
    return Fail("password must be at least 4 characters");
  }
  // The new configuration is made ready in full (encoded, written beside the files, the project
  // locked) before bench changes the site: a save that cannot be done stops here, while the
  // site still has the password the configuration records.
  cfg->admin_password = new_password;
  auto pending = store::PendingSave::Prepare(deps.project_dir, *cfg);
  if (!pending) return Fail(pending.error().Wrap("failed to save updated config"));
  std::ostream& out = deps.console.Out();
  out << fmt::format("Resetting Administrator password for site '{}'...\n", kSiteName);
  std::vector<std::string> args{"--site", kSiteName, "set-admin-password"};
  const bool dry_run = deps.modes.dry_run;
  if (dry_run) {
    args.push_back(kPasswordMask);
    out << DryRunBenchLine(args) << "\n";
  } else {
    args.push_back(new_password);
    ORVIK_TRY_WRAP(RunAttached(deps.runner, SiteBench(deps, args), Attach::kOutput, out),
                   "failed to reset Administrator password");
  }
  if (auto saved = pending->Commit(); !saved) {
    // The site has the new password now and no file records it: tell it once, where a redirected
    // standard output does not swallow it.
    if (!dry_run) {
      deps.console.Err() << fmt::format(
          "The Administrator password of site '{}' is now: {}\n(it could not be saved in {}; "
          "keep it)\n",
          kSiteName, new_password, config::kYAMLFile);
    }
    return Fail(saved.error().Wrap("failed to save updated config"));
  }
  out << fmt::format(
      "Successfully reset Administrator password for site '{}' (stored as admin_password in {}).\n",
      kSiteName, config::kYAMLFile);
  return Ok();
}

Status SetHostname(const routing::Deps& deps, const std::string& host_name) {
  auto cfg = LoadProject(deps.project_dir);
  if (!cfg) return Fail(cfg.error());
  std::string trimmed = text::TrimSpace(host_name);
  ORVIK_TRY(CheckHostName(trimmed));
  std::ostream& out = deps.console.Out();
  out << fmt::format("Updating site hostname to '{}'...\n", trimmed);
  cfg->host_name = trimmed;
  ORVIK_TRY(SaveProject(deps.project_dir, *cfg));
  UpdateRegistryHostName(deps.project_dir, trimmed);
  ORVIK_TRY(ApplyHostName(deps, trimmed));
  out << fmt::format("Successfully updated hostname to: {}\n", trimmed);
  return Ok();
}

Status SetDevMode(const routing::Deps& deps, const std::optional<std::string>& mode) {
  ORVIK_TRY(LoadProject(deps.project_dir));
  std::string word = mode.value_or("on");
  if (word != "on" && word != "off") {
    return Fail(
        fmt::format("invalid argument: {} (expected \"on\" or \"off\")", text::Quote(word)));
  }
  std::string value = word == "on" ? "1" : "0";
  Command bench = SiteBench(deps, {"set-config", "-gp", "developer_mode", value});
  std::ostream& out = deps.console.Out();
  ORVIK_TRY_WRAP(RunAttached(deps.runner, bench, Attach::kOutput, out),
                 "failed to set developer_mode");
  out << fmt::format("Developer mode is now {}.\n", word);
  return Ok();
}

}  // namespace orvik::site

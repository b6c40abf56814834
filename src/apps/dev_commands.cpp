/*
 * Runs the development commands of a project by building bench, git or docker compose calls and
 * attaching them to the console. Commands that a person works with get an allocated terminal and
 * interactive attachment; the rest only pass their output through. Creating an app is the one
 * multi-step command: it makes the app, sets its git branch, installs it on the site, and only
 * then records it and restarts the services.
 */
#include "apps/dev_commands.h"

#include <algorithm>
#include <utility>

#include "apps/repo.h"
#include "routing/attach.h"
#include "routing/docker.h"
#include "routing/probe.h"
#include "routing/routing.h"

namespace orvik::apps {
namespace {

using routing::Attach;
using routing::RunAttached;

// A fresh app's repository carries git's default branch name; bench expects the framework's.
void SetAppBranch(const routing::Deps& deps, const std::string& name, const std::string& branch) {
  // Renaming fails on a repository without commits, where the branch can still be created.
  if (RunGitCommand(deps, name, {"branch", "-m", branch})) return;
  (void)RunGitCommand(deps, name, {"checkout", "-b", branch});
}

}  // namespace

// The place handed to AppGitCommand follows the run modes, so git works on the same copy of the
// app that bench does.
Status RunGitCommand(const routing::Deps& deps, const std::string& app,
                     const std::vector<std::string>& git_args) {
  return RunAttached(deps.runner,
                     AppGitCommand(deps.project_dir, app, git_args, GitPlaceFor(deps.modes)),
                     Attach::kOutput, deps.console.Out(), deps.console.Err());
}

Status CreateApp(const routing::Deps& deps, const std::string& arg) {
  auto cfg = LoadProjectConfig(deps);
  if (!cfg) return Fail(cfg.error());
  auto valid_name = AppNameArgument(arg);
  if (!valid_name) return Fail(valid_name.error());
  const std::string& name = *valid_name;
  deps.console.Out() << "Creating custom app " << name << "...\n";
  // new-app asks its questions on the terminal, so it needs an allocated one and interactive
  // attachment; the install step below asks nothing and gets neither.
  Command new_app = BenchFor(deps, routing::Terminal::kAllocated, {"new-app", name});
  auto created = RunAttached(deps.runner, std::move(new_app), Attach::kInteractive,
                             deps.console.Out(), deps.console.Err());
  if (!created) return Fail(created.error().Wrap("bench new-app failed"));

  // Detection waits until new-app has succeeded, because the branch is needed only for the
  // repository that step creates.
  std::string branch =
      routing::DetectFrappeBranch(deps.runner, deps.project_dir, routing::RouteFor(deps.modes));
  deps.console.Out() << "Setting Git branch of app " << name << " to default version " << branch
                     << "...\n";
  SetAppBranch(deps, name, branch);

  deps.console.Out() << "Installing app " << name << " onto site " << kSiteName << "...\n";
  Command install =
      BenchFor(deps, routing::Terminal::kNone, {"--site", kSiteName, "install-app", name});
  auto installed = RunAttached(deps.runner, std::move(install), Attach::kOutput, deps.console.Out(),
                               deps.console.Err());
  // Returning here leaves the new app in the bench but not in the apps list, which names only apps
  // installed on the site.
  if (!installed) {
    return Fail(installed.error().Wrap("failed to install app " + name + " onto site"));
  }
  // An app created again keeps its entry (and any repository recorded for it).
  bool listed = std::ranges::any_of(cfg->apps, [&](const auto& app) { return app.name == name; });
  if (!listed) cfg->apps.push_back(config::App{.name = name, .repo = ""});
  ORVIK_TRY(SaveProjectConfig(deps, *cfg));
  RestartAppServices(deps, "Restarting containers to load the newly created application...");
  deps.console.Out() << "App " << name
                     << " successfully created, installed, and registered in config.\n";
  return Ok();
}

// Loads no configuration first, so a directory that is not a project shows up as bench's own
// failure. The call returns when the watcher ends.
Status WatchAssets(const routing::Deps& deps) {
  deps.console.Out() << "Starting bench watch...\n";
  return RunAttached(deps.runner, BenchFor(deps, routing::Terminal::kAllocated, {"watch"}),
                     Attach::kInteractive, deps.console.Out(), deps.console.Err());
}

Status ReloadBackend(const routing::Deps& deps) {
  deps.console.Out() << "Reloading backend container...\n";
  // Goes to docker compose directly instead of through bench, and restarts only the backend
  // service, unlike the wider restart after creating an app.
  return RunAttached(deps.runner, routing::ComposeCommand(deps.project_dir, {"restart", "backend"}),
                     Attach::kOutput, deps.console.Out(), deps.console.Err());
}

Status OpenConsole(const routing::Deps& deps) {
  // Fails early outside a project, before a terminal is opened; the configuration's contents are
  // not used.
  ORVIK_TRY(LoadProjectConfig(deps));
  deps.console.Out() << "Opening bench console...\n";
  Command console = BenchFor(deps, routing::Terminal::kAllocated, {"--site", kSiteName, "console"});
  return RunAttached(deps.runner, std::move(console), Attach::kInteractive, deps.console.Out(),
                     deps.console.Err());
}

}  // namespace orvik::apps

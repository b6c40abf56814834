#include "apps/dev_commands.h"

#include <algorithm>

#include "apps/repo.h"
#include "routing/probe.h"
#include "routing/routing.h"

namespace orvik::apps {
namespace {

// A fresh app's repository carries git's default branch name; bench expects the framework's.
void SetAppBranch(const Session& session, const std::string& name, const std::string& branch) {
  // Renaming fails on a repository without commits, where the branch can still be created.
  if (RunGitCommand(session, name, {"branch", "-m", branch})) return;
  (void)RunGitCommand(session, name, {"checkout", "-b", branch});
}

}  // namespace

Status RunGitCommand(const Session& session, const std::string& app,
                     const std::vector<std::string>& git_args) {
  return RunOnConsole(session, AppGitCommand(session.dir, app, git_args, CurrentGitPlace()));
}

Status CreateApp(const Session& session, const std::string& arg) {
  auto cfg = LoadProjectConfig(session);
  if (!cfg) return Fail(cfg.error());
  auto valid_name = AppNameArgument(arg);
  if (!valid_name) return Fail(valid_name.error());
  const std::string& name = *valid_name;
  session.out << "Creating custom app " << name << "...\n";
  auto created =
      RunOnConsole(session, routing::GetInteractiveBenchCommand(session.dir, {"new-app", name}),
                   Console::kInteractive);
  if (!created) return Fail(created.error().Wrap("bench new-app failed"));

  std::string branch = routing::DetectFrappeBranch(session.runner, session.dir);
  session.out << "Setting Git branch of app " << name << " to default version " << branch
              << "...\n";
  SetAppBranch(session, name, branch);

  session.out << "Installing app " << name << " onto site " << kSiteName << "...\n";
  auto installed = RunOnConsole(
      session, routing::GetBenchCommand(session.dir, {"--site", kSiteName, "install-app", name}));
  if (!installed) {
    return Fail(installed.error().Wrap("failed to install app " + name + " onto site"));
  }
  // An app created again keeps its entry (and any repository recorded for it).
  bool listed = std::ranges::any_of(cfg->apps, [&](const auto& app) { return app.name == name; });
  if (!listed) cfg->apps.push_back(config::App{.name = name, .repo = ""});
  ORVIK_TRY(SaveProjectConfig(session, *cfg));
  RestartAppServices(session, "Restarting containers to load the newly created application...");
  session.out << "App " << name << " successfully created, installed, and registered in config.\n";
  return Ok();
}

Status WatchAssets(const Session& session) {
  session.out << "Starting bench watch...\n";
  return RunOnConsole(session, routing::GetInteractiveBenchCommand(session.dir, {"watch"}),
                      Console::kInteractive);
}

Status ReloadBackend(const Session& session) {
  session.out << "Reloading backend container...\n";
  return RunOnConsole(session, RestartCommand(session.dir, {"backend"}));
}

Status OpenConsole(const Session& session) {
  ORVIK_TRY(LoadProjectConfig(session));
  session.out << "Opening bench console...\n";
  return RunOnConsole(
      session, routing::GetInteractiveBenchCommand(session.dir, {"--site", kSiteName, "console"}),
      Console::kInteractive);
}

}  // namespace orvik::apps

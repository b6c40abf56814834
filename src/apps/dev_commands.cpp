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
void SetAppBranch(const Session& session, const std::string& name, const std::string& branch) {
  // Renaming fails on a repository without commits, where the branch can still be created.
  if (RunGitCommand(session, name, {"branch", "-m", branch})) return;
  (void)RunGitCommand(session, name, {"checkout", "-b", branch});
}

}  // namespace

Status RunGitCommand(const Session& session, const std::string& app,
                     const std::vector<std::string>& git_args) {
  return RunAttached(session.runner, AppGitCommand(session.dir, app, git_args, CurrentGitPlace()),
                     Attach::kOutput, session.out, session.err);
}

Status CreateApp(const Session& session, const std::string& arg) {
  auto cfg = LoadProjectConfig(session);
  if (!cfg) return Fail(cfg.error());
  auto valid_name = AppNameArgument(arg);
  if (!valid_name) return Fail(valid_name.error());
  const std::string& name = *valid_name;
  session.out << "Creating custom app " << name << "...\n";
  Command new_app = routing::GetInteractiveBenchCommand(session.dir, {"new-app", name});
  auto created = RunAttached(session.runner, std::move(new_app), Attach::kInteractive, session.out,
                             session.err);
  if (!created) return Fail(created.error().Wrap("bench new-app failed"));

  std::string branch = routing::DetectFrappeBranch(session.runner, session.dir);
  session.out << "Setting Git branch of app " << name << " to default version " << branch
              << "...\n";
  SetAppBranch(session, name, branch);

  session.out << "Installing app " << name << " onto site " << kSiteName << "...\n";
  Command install =
      routing::GetBenchCommand(session.dir, {"--site", kSiteName, "install-app", name});
  auto installed =
      RunAttached(session.runner, std::move(install), Attach::kOutput, session.out, session.err);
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
  return RunAttached(session.runner, routing::GetInteractiveBenchCommand(session.dir, {"watch"}),
                     Attach::kInteractive, session.out, session.err);
}

Status ReloadBackend(const Session& session) {
  session.out << "Reloading backend container...\n";
  return RunAttached(session.runner, routing::ComposeCommand(session.dir, {"restart", "backend"}),
                     Attach::kOutput, session.out, session.err);
}

Status OpenConsole(const Session& session) {
  ORVIK_TRY(LoadProjectConfig(session));
  session.out << "Opening bench console...\n";
  Command console =
      routing::GetInteractiveBenchCommand(session.dir, {"--site", kSiteName, "console"});
  return RunAttached(session.runner, std::move(console), Attach::kInteractive, session.out,
                     session.err);
}

}  // namespace orvik::apps

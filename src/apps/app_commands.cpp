/*
 * Installs, removes and updates bench apps for one project. Each command loads the project
 * configuration first, settles the app's name, runs bench with its output on the console, and
 * restarts the application services last. Install and uninstall work on a loaded copy of the
 * configuration and save it only once the bench step on the site has succeeded, so a failed step
 * leaves the apps list as it was. Install passes two forms of the repository along: the resolved
 * one that git fetches from, and the given one that ends up in the list.
 */
#include "apps/app_commands.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "apps/branches.h"
#include "apps/repo.h"
#include "config/app_repos.h"
#include "config/validation.h"
#include "platform/text.h"
#include "routing/attach.h"
#include "routing/probe.h"
#include "routing/routing.h"

namespace orvik::apps {
namespace {

using routing::Attach;
using routing::RunAttached;

// Gives the whole text back when the separator is absent, so a bare name passes through unchanged.
std::string_view AfterLast(std::string_view text, char separator) {
  size_t pos = text.rfind(separator);
  return pos == std::string_view::npos ? text : text.substr(pos + 1);
}

// For hrms with branch version-15 and a plain URL outside simulation this gives: get-app --branch
// version-15 hrms URL. With an empty URL the name stands last and bench has to find the source
// itself.
std::vector<std::string> GetAppArgs(const routing::RunModes& modes, const std::string& name,
                                    const std::string& resolved_url, const std::string& branch) {
  std::vector<std::string> args{"get-app"};
  // Scripted simulation runs have nobody to install missing dependencies by hand.
  if (modes.simulation) args.push_back("--resolve-deps");
  // A URL ending in "#branch" names its own branch; a second one from us would conflict.
  if (!text::Contains(resolved_url, "#")) args.insert(args.end(), {"--branch", branch});
  args.push_back(name);
  if (!resolved_url.empty()) args.push_back(resolved_url);
  return args;
}

// The repository URL the apps list keeps: the one given, never the one carrying the token
// (resolution inserts the token again on every later use).
std::string URLToStore(const std::string& given, const std::string& resolved,
                       const std::string& token) {
  // An empty resolved URL means bench was given only the name, so there is no repository to
  // record.
  if (resolved.empty()) return "";
  std::string url = given;
  if (!token.empty()) {
    std::string credentials = "oauth2:" + token + "@";
    if (size_t pos = url.find(credentials); pos != std::string::npos) {
      url.erase(pos, credentials.size());
    }
  }
  return url;
}

// The --site option has to come before the action, because it belongs to bench itself; --force
// belongs to the action and follows the name.
std::vector<std::string> SiteAppArgs(const char* action, const std::string& name, bool force) {
  std::vector<std::string> args{"--site", kSiteName, action, name};
  if (force) args.push_back("--force");
  return args;
}

// Fetches the app's source. Its failure is only a warning: the usual cause is an app that the
// bench already has, and install-app then decides.
void GetApp(const routing::Deps& deps, const std::string& name, const std::string& repo,
            const std::string& branch, const RepoContext& context) {
  // The token reaches git through the environment only (never argv nor the clone's remote).
  Command get_app =
      WithEnv(BenchFor(deps, routing::Terminal::kNone, GetAppArgs(deps.modes, name, repo, branch)),
              GitTokenEnv(repo, context.token, context.host));
  // bench echoes the clone command, URL and token included, and git may print the URL too.
  get_app.redact = {context.token};
  auto status = RunAttached(deps.runner, std::move(get_app), Attach::kOutput, deps.console.Out(),
                            deps.console.Err());
  if (!status) {
    deps.console.Err() << "Warning: bench get-app failed (the app might already exist in bench): "
                       << status.error().Text() << "\n";
    return;
  }
  RestoreTokenFreeRemote(deps.runner, deps.console.Err(), deps.project_dir, name, repo,
                         context.token, GitPlaceFor(deps.modes));
}

// A name derived from a URL that is not a package name (a repository called "my-app") cannot be
// guessed right; the user gives it in front of the URL.
Status CheckInstallName(const std::vector<std::string>& args, const std::string& name) {
  auto valid = config::ValidateAppName(name);
  // The hint fits only a single URL argument. A name the user typed gets the validator's own
  // error.
  if (valid || args.size() != 1 || !IsGitURL(args[0])) return valid;
  std::string suggestion = name;
  std::ranges::replace_if(
      suggestion, [](char c) { return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_'); },
      '_');
  // Replacing characters turns my-app into my_app, but the result can still break the naming
  // rules; then a neutral placeholder is shown instead.
  if (!config::ValidateAppName(suggestion)) suggestion = "app_name";
  return Fail("invalid app name " + orvik::text::Quote(name) +
              " taken from the URL: give the name as the first argument (orvik app install " +
              suggestion + " URL)");
}

}  // namespace

bool IsGitURL(std::string_view text) {
  // The slash test already covers both http prefixes. The git@ test matters for a form such as
  // git@host:app, which has neither a slash nor ".git".
  return text.starts_with("http://") || text.starts_with("https://") || text.starts_with("git@") ||
         text::Contains(text, ".git") || text::Contains(text, "/");
}

// The fragment is cut first, since a branch like feature/x would otherwise supply the last slash
// piece and hide the ".git" ending. Traced: git@host:org/My-App.git#dev becomes My-App.git, then
// My-App, then my-app. The final colon split serves git@host:app.git, where no slash separates
// host and name.
std::string ParseAppNameFromGitURL(std::string_view url) {
  std::string trimmed = orvik::text::TrimSpace(url);
  std::string_view name = trimmed;
  name = name.substr(0, name.find('#'));
  name = AfterLast(name, '/');
  if (name.ends_with(".git")) name.remove_suffix(4);
  return orvik::text::AsciiLower(AfterLast(name, ':'));
}

InstallTarget ParseInstallArgs(const std::vector<std::string>& args) {
  // With two arguments the first is the name even if it looks like a URL; anything after the
  // second is ignored.
  if (args.size() >= 2) {
    return {.name = NormalizeAppName(args[0]), .repo = orvik::text::TrimSpace(args[1])};
  }
  // The conditional yields a temporary string, and binding it to a const reference keeps it alive
  // until the function returns.
  const std::string& arg = args.empty() ? std::string() : args[0];
  if (IsGitURL(arg)) return {.name = ParseAppNameFromGitURL(arg), .repo = arg};
  return {.name = NormalizeAppName(arg), .repo = ""};
}

void RecordInstalledApp(config::AppsList& apps, const std::string& name, const std::string& repo) {
  for (config::App& app : apps) {
    if (app.name != name) continue;
    // An empty repo leaves the recorded one alone, so installing again by name does not lose a
    // known repository.
    if (!repo.empty() && repo != app.repo) app.repo = repo;
    return;
  }
  apps.push_back(config::App{.name = name, .repo = repo});
}

Status InstallApp(const routing::Deps& deps, const std::vector<std::string>& args, bool force) {
  auto cfg = LoadProjectConfig(deps);
  if (!cfg) return Fail(cfg.error());
  InstallTarget target = ParseInstallArgs(args);
  if (target.name.empty()) return Fail("invalid app name or URL");
  ORVIK_TRY(CheckInstallName(args, target.name));
  const std::string& name = target.name;
  deps.console.Out() << "Installing app " << name << "...\n";
  std::string detected =
      routing::DetectFrappeBranch(deps.runner, deps.project_dir, routing::RouteFor(deps.modes));
  // The default goes into target.repo, so it is resolved and later recorded just like a repository
  // the user typed.
  if (target.repo.empty()) target.repo = config::GetStandardAppRepo(name);

  RepoContext context = RepoContextFor(deps.modes);
  auto resolved = ResolveRepoURL(deps.runner, deps.console.Out(), target.repo, context);
  if (!resolved) {
    return Fail(resolved.error().Wrap("failed to resolve repository URL for app " + name));
  }
  // A branch from the known-apps table wins over the detected framework branch, since such an app
  // may not follow the framework's branch names.
  std::string branch = DefaultAppBranch(name);
  GetApp(deps, name, *resolved, branch.empty() ? detected : branch, context);

  // This step decides the outcome: it runs even after a failed get-app, and its failure returns
  // before the apps list is touched.
  Command install =
      BenchFor(deps, routing::Terminal::kNone, SiteAppArgs("install-app", name, force));
  auto installed = RunAttached(deps.runner, std::move(install), Attach::kOutput, deps.console.Out(),
                               deps.console.Err());
  if (!installed) return Fail(installed.error().Wrap("bench install-app " + name + " failed"));

  // Takes target.repo rather than the resolved URL, which may carry the token.
  RecordInstalledApp(cfg->apps, name, URLToStore(target.repo, *resolved, context.token));
  ORVIK_TRY(SaveProjectConfig(deps, *cfg));
  RestartAppServices(deps, "Restarting containers to load the newly installed application...");
  deps.console.Out() << "App " << name << " successfully installed and config updated.\n";
  return Ok();
}

Status UninstallApp(const routing::Deps& deps, const std::string& arg, bool force,
                    const std::function<Status()>& backup_first) {
  auto cfg = LoadProjectConfig(deps);
  if (!cfg) return Fail(cfg.error());
  auto valid_name = AppNameArgument(arg);
  if (!valid_name) return Fail(valid_name.error());
  const std::string& name = *valid_name;
  // Runs before the first bench call because the data cannot be backed up once uninstall-app has
  // dropped the tables. An empty function skips the step.
  if (backup_first) ORVIK_TRY(backup_first());
  deps.console.Out() << "Uninstalling app " << name << "...\n";

  Command uninstall =
      BenchFor(deps, routing::Terminal::kNone, SiteAppArgs("uninstall-app", name, force));
  auto uninstalled = RunAttached(deps.runner, std::move(uninstall), Attach::kOutput,
                                 deps.console.Out(), deps.console.Err());
  if (!uninstalled) {
    return Fail(uninstalled.error().Wrap("bench uninstall-app " + name + " failed"));
  }
  // The app has to leave the site before its source leaves the bench. From here on the site no
  // longer has the app, so a failure only warns and the configuration is still updated.
  Command remove = BenchFor(deps, routing::Terminal::kNone, {"remove-app", name});
  auto removed = RunAttached(deps.runner, std::move(remove), Attach::kOutput, deps.console.Out(),
                             deps.console.Err());
  if (!removed) {
    deps.console.Err() << "Warning: bench remove-app " << name
                       << " failed: " << removed.error().Text() << "\n";
  }

  // Drops duplicates too, whereas recording an install changes only the first match.
  std::erase_if(cfg->apps, [&](const config::App& app) { return app.name == name; });
  ORVIK_TRY(SaveProjectConfig(deps, *cfg));
  RestartAppServices(deps, "Restarting containers to apply changes...");
  deps.console.Out() << "App " << name << " successfully uninstalled and config updated.\n";
  return Ok();
}

Status UpdateApp(const routing::Deps& deps, const std::string& arg) {
  // The loaded value is discarded; only a failure to load matters here.
  ORVIK_TRY(LoadProjectConfig(deps));
  auto valid_name = AppNameArgument(arg);
  if (!valid_name) return Fail(valid_name.error());
  const std::string& name = *valid_name;
  deps.console.Out() << "Updating app " << name << "...\n";
  Command update = BenchFor(deps, routing::Terminal::kNone, {"update", "--apps", name});
  auto updated = RunAttached(deps.runner, std::move(update), Attach::kOutput, deps.console.Out(),
                             deps.console.Err());
  if (!updated) return Fail(updated.error().Wrap("bench update --apps " + name + " failed"));
  RestartAppServices(deps, "Restarting containers to apply changes...");
  deps.console.Out() << "App " << name << " successfully updated.\n";
  return Ok();
}

}  // namespace orvik::apps

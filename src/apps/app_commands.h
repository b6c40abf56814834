// Installing, removing and updating Frappe apps on the project's site, keeping the apps list of
// the project configuration in step with what bench did.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/session.h"
#include "config/config.h"
#include "platform/error.h"

namespace orvik::apps {

// Whether an app argument names a repository rather than an app: it begins with "http://",
// "https://" or "git@", or contains ".git" or "/" anywhere. Tested on the text exactly as typed.
bool IsGitURL(std::string_view text);

// The app name a repository URL stands for, lower-cased: the last "/" piece without ".git",
// then the last ":" piece of that. A "#branch" suffix is not part of the name. A URL ending in
// "/" gives "".
std::string ParseAppNameFromGitURL(std::string_view url);

// What `app install` was asked for: the app's name and the repository given for it ("" when
// bench or the default repository table is to find it).
struct InstallTarget {
  std::string name;
  std::string repo;
  bool operator==(const InstallTarget&) const = default;
};
// From the one or two command-line arguments. The name may come out empty.
InstallTarget ParseInstallArgs(const std::vector<std::string>& args);

// Records an installed app: the first entry named exactly `name` takes `repo` when that is not
// empty and differs; with no such entry one is appended. Order is kept.
void RecordInstalledApp(config::AppsList& apps, const std::string& name, const std::string& repo);

// `app install`: get-app (a failure there is only a warning), install-app, the apps list saved,
// the application services restarted. The configuration is changed only after install-app
// succeeded, and never receives the GitHub token.
Status InstallApp(const routing::Deps& deps, const std::vector<std::string>& args, bool force);
// `app uninstall`: uninstall-app, remove-app (warning only), every entry of that exact name
// dropped from the apps list (saved even when there was none), restart. uninstall-app drops the
// app's tables, so `backup_first` (when given) runs once the configuration and the name are
// checked and before anything else; its failure is returned as it is and nothing runs after it.
// (The backup is a site feature handed in from above: apps and site are neighbours.)
Status UninstallApp(const routing::Deps& deps, const std::string& arg, bool force,
                    const std::function<Status()>& backup_first = {});
// `app update`: bench update --apps <name>, restart. The configuration only proves that the
// directory is a project.
Status UpdateApp(const routing::Deps& deps, const std::string& arg);

}  // namespace orvik::apps

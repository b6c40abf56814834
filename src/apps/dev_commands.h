// Commands for developing apps in a project's local environment: a new custom app, the asset
// watcher, a backend restart and the site's Python console.
#pragma once

#include <string>
#include <vector>

#include "apps/session.h"
#include "platform/error.h"

namespace orvik::apps {

// git on the app's repository below the bench's "apps" folder, output on the console: inside the
// backend container in simulation mode or when no bench is on PATH, on this machine otherwise.
Status RunGitCommand(const routing::Deps& deps, const std::string& app,
                     const std::vector<std::string>& git_args);

// `dev create-app`: bench new-app (interactive), the repository's branch renamed to the
// framework's branch (falling back to creating it; neither failure stops the command), the app
// installed on the site, recorded in the apps list and the application services restarted.
Status CreateApp(const routing::Deps& deps, const std::string& arg);
// `dev watch`: bench watch in the foreground; its failure is returned as it is.
Status WatchAssets(const routing::Deps& deps);
// `dev reload`: docker compose restart backend; its failure is returned as it is.
Status ReloadBackend(const routing::Deps& deps);
// `dev console`: the site's interactive bench console; its failure is returned as it is.
Status OpenConsole(const routing::Deps& deps);

}  // namespace orvik::apps

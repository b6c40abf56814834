// What the app and development commands share: loading and saving the project of deps.project_dir,
// the service restart after an app change and the app-name argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/project.h"
#include "platform/error.h"
#include "platform/process.h"
#include "routing/deps.h"
#include "routing/docker.h"

namespace orvik::apps {

// Every project has exactly one site, named after the compose service that serves it.
using config::kSiteName;

// LoadConfig of the project folder; error "no configuration found: <cause>".
Result<config::Config> LoadProjectConfig(const routing::Deps& deps);
// SaveConfig of the project folder; error "failed to save config: <cause>".
Status SaveProjectConfig(const routing::Deps& deps, config::Config& cfg);

// A bench command in the project folder where deps.modes send it (this machine or the backend
// container), with or without a terminal.
Command BenchFor(const routing::Deps& deps, routing::Terminal terminal,
                 const std::vector<std::string>& args);

// AppServices followed by "frontend": everything that loads app code.
std::vector<std::string> AppRestartServices();
// Outside simulation mode: brings the running ones of AppRestartServices to the compose file
// (recreating what changed, restarting the rest: routing::ApplyToRunning), after `announce` as a
// line; a stack that is down stays down. A failure is only a warning ("Warning: failed to restart
// containers: <cause>").
void RestartAppServices(const routing::Deps& deps, std::string_view announce);

// Surrounding white space removed, ASCII letters lower-cased.
std::string NormalizeAppName(std::string_view text);
// The app name a command argument gives: NormalizeAppName of it, refused when empty ("invalid
// app name") or not a package name (config::ValidateAppName), before anything runs.
Result<std::string> AppNameArgument(std::string_view text);

}  // namespace orvik::apps

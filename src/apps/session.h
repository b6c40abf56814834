// The session the app and development commands work in (runner, console streams, project
// directory), loading and saving its project, the service restart after an app change and the
// app-name argument.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/project.h"
#include "platform/error.h"
#include "platform/process.h"

namespace orvik::apps {

// Every project has exactly one site, named after the compose service that serves it.
using config::kSiteName;

// Where a command works (the project directory) and the console it reports on.
struct Session {
  ProcessRunner& runner;
  std::ostream& out;
  std::ostream& err;
  std::string dir = ".";
};

// LoadConfig of the session's directory; error "no configuration found: <cause>".
Result<config::Config> LoadProjectConfig(const Session& session);
// SaveConfig of the session's directory; error "failed to save config: <cause>".
Status SaveProjectConfig(const Session& session, config::Config& cfg);

// AppServices followed by "frontend": everything that loads app code.
std::vector<std::string> AppRestartServices();
// Outside simulation mode: brings the running ones of AppRestartServices to the compose file
// (recreating what changed, restarting the rest: routing::ApplyToRunning), after `announce` as a
// line; a stack that is down stays down. A failure is only a warning ("Warning: failed to restart
// containers: <cause>").
void RestartAppServices(const Session& session, std::string_view announce);

// Surrounding white space removed, ASCII letters lower-cased.
std::string NormalizeAppName(std::string_view text);
// The app name a command argument gives: NormalizeAppName of it, refused when empty ("invalid
// app name") or not a package name (config::ValidateAppName), before anything runs.
Result<std::string> AppNameArgument(std::string_view text);

}  // namespace orvik::apps

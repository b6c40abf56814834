// Bringing the running containers of a project to its compose file. `docker compose restart`
// restarts a container with the definition it was created with: a changed environment, port or
// mount reaches it only when Compose recreates it.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"

namespace orvik::routing {

// The services of the project in `dir` that have a running container (through the labels Compose
// puts on containers, so any Compose version answers the same), with their container ids.
struct RunningService {
  std::string service;
  std::string container;
  bool operator==(const RunningService&) const = default;
};
Result<std::vector<RunningService>> RunningServices(ProcessRunner& runner, const std::string& dir);

// Of `services`, those that run are brought to the compose file with
// "docker compose up -d --no-deps <running...>" (Compose recreates those whose definition
// changed) and the ones Compose left as they were are then restarted with
// "docker compose restart <unchanged...>", so that new code is loaded either way. Services that
// do not run stay as they are: a stack that is down is not started. Both commands write to the
// console, after `announce` (when not empty) as a line on `out`; nothing is printed when none of
// the services runs. Returns the first failure.
Status ApplyToRunning(ProcessRunner& runner, const std::string& dir,
                      const std::vector<std::string>& services, std::ostream& out,
                      std::string_view announce);
// The command ApplyToRunning starts with, for dry-run listings.
Command ApplyCommand(const std::string& dir, const std::vector<std::string>& services);

}  // namespace orvik::routing

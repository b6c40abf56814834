// Two probes of a project's running stack: whether MariaDB accepts the root password, and which
// framework branch the backend image carries.
#pragma once

#include <string>

#include "platform/error.h"
#include "platform/process.h"

namespace orvik::routing {

// Where the probes run, from the process-wide modes at the time of the call.
enum class ProbeRoute {
  kSimulation,  // MOCK_LOG_PATH set: host tools against 127.0.0.1, fixed branch
  kHost,        // a bench on PATH: host tools against 127.0.0.1
  kContainer,   // otherwise: docker compose exec into the backend container
};
ProbeRoute CurrentProbeRoute();

inline constexpr const char* kFallbackBranch = "version-16";

struct PingResult {
  Status status;       // ok when the server answered the ping
  std::string output;  // the last probe's standard output followed by its standard error
};

// Pings MariaDB as root with `root_password`, running in `dir`. In the container the
// mariadb-admin client is tried first and mysqladmin when the image lacks it. Prints nothing;
// the caller looks for "Access denied" / "1045" in the output.
PingResult RunPingCommand(ProcessRunner& runner, const std::string& dir,
                          const std::string& root_password, ProbeRoute route);
PingResult RunPingCommand(ProcessRunner& runner, const std::string& dir,
                          const std::string& root_password);

// "version-" + the framework's major version read inside the backend container (always through
// docker compose, whatever the route); "version-16" in simulation mode and on any failure.
std::string DetectFrappeBranch(ProcessRunner& runner, const std::string& dir, ProbeRoute route);
std::string DetectFrappeBranch(ProcessRunner& runner, const std::string& dir);

}  // namespace orvik::routing

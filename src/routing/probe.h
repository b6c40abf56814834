// Two probes of a project's running stack: whether MariaDB accepts the root password, and which
// framework branch the backend image carries.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/process.h"
#include "routing/routing.h"

namespace orvik::routing {

inline constexpr const char* kFallbackBranch = "version-16";
// Python that prints the framework's major version ("15"), run in the project image.
inline constexpr const char* kFrameworkMajorScript =
    "import frappe; print(frappe.__version__.split('.')[0])";

struct PingResult {
  Status status;       // ok when the server answered the ping
  std::string output;  // the last probe's standard output followed by its standard error
};

// The probes take the route as an input.
// Simulation and host run the client on this machine against 127.0.0.1; the container route runs
// it through docker compose.

// Pings MariaDB as root with `root_password`, running in `dir`. In the container the
// mariadb-admin client is tried first and mysqladmin when the image lacks it. Prints nothing;
// the caller looks for "Access denied" / "1045" in the output.
PingResult RunPingCommand(ProcessRunner& runner, const std::string& dir,
                          const std::string& root_password, Route route);

// Whether a ping's output says the root password was refused ("Access denied", error 1045),
// whatever the client's exit status.
bool PingDenied(std::string_view output);

// "version-" + the framework's major version read inside the backend container (always through
// docker compose, whatever the route); "version-16" in simulation mode and on any failure.
std::string DetectFrappeBranch(ProcessRunner& runner, const std::string& dir, Route route);

}  // namespace orvik::routing

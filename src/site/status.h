// `orvik status`: what runs of the project's stack, where the site answers and whether it was set
// up, read from docker's own view of the containers (their Compose labels, so any Compose
// version answers alike) and the project folder.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::site {

// One container of the stack, or a service of compose.yml that has none.
struct ServiceState {
  std::string name;    // the Compose service
  std::string state;   // docker's state ("running", "exited", ...), "not running" without one
  std::string health;  // "healthy", "unhealthy", "starting", or "" without a health check
  std::string exit;    // "0" for a container that exited with that status, else ""
  std::vector<std::string> ports;  // published only: "8123->8080/tcp", "127.0.0.1:25->25/tcp"
  bool operator==(const ServiceState&) const = default;
};

struct StackStatus {
  std::string project;  // the project folder's name
  std::string url;      // the site's address from the configured host name and port
  bool site_initialized = false;
  std::vector<ServiceState> services;  // compose.yml's services (by name), then any others
  bool operator==(const StackStatus&) const = default;
};

// The compose.yml services (by name) of the project in `dir`. Error: "failed to read
// compose.yml: <cause>" (a missing file keeps its not-exist cause).
Result<std::vector<std::string>> DeclaredServices(const std::string& dir);

// The containers in `lines` (docker ps --format '{{json .}}', one object a line): service from
// the label com.docker.compose.service, state, health from the status text, published ports.
// One-off containers ("docker compose run") and lines that are not such objects are skipped.
std::vector<ServiceState> ParseContainers(const std::string& lines);

// The address of the site: the host name with "http://" when it has no scheme, and ":PORT" when
// it names no port and the port is set; "http://localhost:PORT" without a host name.
std::string SiteURL(const std::string& host_name, int port);

// The status of the project in deps.project_dir: "docker ps -a" filtered on the Compose project
// label; services of compose.yml without a container are listed as not running. Errors:
// "no configuration found: <cause>", "failed to read compose.yml: <cause>",
// "docker not found in PATH (install Docker, then try again)",
// "cannot reach the Docker engine (is it running? start it, then try again): <cause>",
// "docker ps failed: <cause>".
Result<StackStatus> ReadStatus(const routing::Deps& deps);

// The table form (a header block, then one row per service) and the JSON document
// {"project","url","site_initialized","services":[{"name","state","health","ports"}]}.
std::string StatusText(const StackStatus& status);
std::string StatusJSON(const StackStatus& status);

// `orvik status [--json]`: ReadStatus printed in the form asked for.
Status PrintStatus(const routing::Deps& deps, bool json);

}  // namespace orvik::site

// `orvik logs`: the stack's logs through "docker compose logs", on the console.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::site {

struct LogsOptions {
  bool follow = false;
  std::optional<std::string> tail;    // as typed; none = every line
  std::vector<std::string> services;  // "" = the whole stack
};

// "docker compose logs [--follow] [--tail N] [SERVICE...]" in the project folder, with the
// console attached. Checked before docker runs: the configuration ("no configuration found:
// <cause>"), the tail ("invalid --tail value \"X\": want a whole number of lines, 0 or more")
// and each service against compose.yml ("unknown service \"X\" (services of this project: a,
// b, ...)"). Other errors: "docker not found in PATH (install Docker, then try again)",
// "docker compose logs failed: <cause>". An interrupted follow is the platform's interrupted
// error, returned unwrapped: the process then ends through the signal, without a message.
Status ShowLogs(const routing::Deps& deps, const LogsOptions& options);

}  // namespace orvik::site

// Commands that act on the project's containers directly through docker compose.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::site {

// Runs the words joined by single blanks through "bash -c" in the backend container, with the
// console attached (a terminal is requested except in simulation mode). Errors: "no configuration
// found in the current directory: <cause>", "docker not found in PATH", "command execution failed:
// <cause>".
Status Exec(const routing::Deps& deps, const std::vector<std::string>& words);

// "docker compose down" (named volumes stay). Errors: "docker not found in PATH",
// "failed to stop services: <cause>".
Status Stop(const routing::Deps& deps);

}  // namespace orvik::site

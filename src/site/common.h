// Small pieces shared by the site commands: the fixed names of the site and the bench inside the
// container, and the line a dry run shows for a bench command.
#pragma once

#include <string>
#include <vector>

#include "config/project.h"

namespace orvik::site {

// Every project has exactly one site, named like the compose service that serves it.
using config::kSiteName;
inline constexpr const char* kBenchDir = "/home/frappe/frappe-bench";
inline constexpr const char* kContainerSitesDir = "/home/frappe/frappe-bench/sites";

// The line a dry run shows for a bench command in the container, whatever the routing would pick:
// "[Dry-Run] docker compose exec -T backend bench <args...>".
std::string DryRunBenchLine(const std::vector<std::string>& args);

}  // namespace orvik::site

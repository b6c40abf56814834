// Small pieces shared by the site commands: the fixed names of the site and the bench inside the
// container, and running a child beside the tool's own console lines.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/project.h"
#include "platform/error.h"
#include "platform/process.h"

namespace orvik::site {

// Every project has exactly one site, named like the compose service that serves it.
using config::kSiteName;
inline constexpr const char* kBenchDir = "/home/frappe/frappe-bench";
inline constexpr const char* kContainerSitesDir = "/home/frappe/frappe-bench/sites";

// Output and error go to the console. `out` is flushed first so that the tool's own lines come
// before the child's.
Status RunShown(ProcessRunner& runner, Command command, std::ostream& out);
// As RunShown, with the console's input attached too (bench asks questions, shells want input).
Status RunInteractive(ProcessRunner& runner, Command command, std::ostream& out);
// Every stream on the null device; for clean-up whose result nobody reads.
void RunQuietly(ProcessRunner& runner, const Command& command);

// "docker compose <args...>" in `dir`.
Command ComposeCommand(const std::string& dir, std::vector<std::string> args);

// The line a dry run shows for a bench command in the container, whatever the routing would pick:
// "[Dry-Run] docker compose exec -T backend bench <args...>".
std::string DryRunBenchLine(const std::vector<std::string>& args);

}  // namespace orvik::site

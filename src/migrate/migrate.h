// `migrate-from 1.1`: moves a project of the 1.1 layout (a site named after something else, a
// host name that may lack its scheme, older Docker resources) to the current layout, whose one
// site is "frontend".
#pragma once

#include <string>

#include "config/config.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/process.h"
#include "routing/deps.h"

namespace orvik::migrate {

// Runs the migration on the project in deps.project_dir. Progress goes to the console's output;
// bench and Compose children write to the console themselves; bench runs on the route of
// deps.modes. In a dry run (deps.modes.dry_run) it prints "[Dry-Run] ..." lines in place of every
// step that changes the site or the Docker resources; the host-name repair still asks and saves.
// Errors ("<cause>" is the error beneath):
//   "unsupported migration source version: <version> (only '1.1' is supported)",
//   "no configuration found in the current directory: <cause>", the host-name repair's errors,
//   the site listing's error, "bench migrate failed: <cause>",
//   "database backup failed: <cause>", "failed to find latest database backup file: <cause>",
//   "failed to update Docker resources: <cause>",
//   "failed to save config and update compose.yml: <cause>",
//   "failed to rename site directory: <cause>",
//   "migration failed, site reverted to original state: <cause>".
Status MigrateFrom(const routing::Deps& deps, const std::string& source_version);

// True for a host name the current layout accepts: it begins with "http://" or "https://".
bool ValidHostName(const std::string& host_name);

// When cfg.host_name is not valid, asks on the console until a valid one is given, saves the
// configuration in `dir` and updates the project's registry entry (failures there are ignored).
// Errors: "failed to read host name: EOF" (input ended), "failed to save configuration: <cause>".
Status RepairHostName(const std::string& dir, config::Config& cfg, Console& console);

}  // namespace orvik::migrate

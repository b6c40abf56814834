// Backup and restore of the project's site with bench, run with the user's terminal attached so
// bench can ask questions and show its progress.
#pragma once

#include <string>

#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::site {

// "bench --site frontend backup" in the project folder, which must hold a configuration ("no
// configuration found: <cause>"). Failure: "backup failed: <cause>".
Status Backup(const routing::Deps& deps);

// Restores the site from `backup_path` (relative to the current directory, as typed).
// A file inside the project's "sites" folder is handed to bench by its path in the container.
// Any other file is first copied next to the site as
// "temp_restore_<unix seconds>_<random letters>.sql.gz" (a new owner-only file, never a link):
// streamed into the local "sites" folder when the project has one, otherwise with
// "docker compose cp" into the container's sites folder (a named volume in the default layout).
// The copy is removed afterwards whether bench succeeded or not.
// Errors: "no configuration found: <cause>", "backup file does not exist: <path>",
// "failed to read backup file: <cause>", "failed to write temporary backup file: <cause>",
// "restore command failed: <cause>", or a path error unchanged.
Status Restore(const routing::Deps& deps, const std::string& backup_path);

}  // namespace orvik::site

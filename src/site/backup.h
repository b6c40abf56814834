// Backup and restore of the project's site with bench, run with the user's terminal attached so
// bench can ask questions and show its progress.
#pragma once

#include <ostream>
#include <string>

#include "platform/error.h"
#include "platform/process.h"

namespace orvik::site {

// "bench --site frontend backup" in `project_dir`, which must hold a configuration ("no
// configuration found: <cause>"). Failure: "backup failed: <cause>".
Status Backup(const std::string& project_dir, ProcessRunner& runner, std::ostream& out);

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
Status Restore(const std::string& project_dir, const std::string& backup_path,
               ProcessRunner& runner, std::ostream& out);

}  // namespace orvik::site

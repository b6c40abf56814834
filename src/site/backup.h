// Backup and restore of the project's site with bench, run with the user's terminal attached so
// bench can ask questions and show its progress.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::site {

// "bench --site frontend backup" in the project folder, which must hold a configuration ("no
// configuration found: <cause>"). Failure: "backup failed: <cause>".
Status Backup(const routing::Deps& deps);

// The site's backup folder relative to the bench folder, where bench backup writes.
inline constexpr const char* kBackupsDir = "sites/frontend/private/backups";

// The safety net before a step that destroys site data: bench backup exactly as Backup runs it,
// then the newest files of the backup folder (those sharing the newest file's time stamp, which
// bench puts in front of every file of one backup) listed through the same route bench ran on
// and printed as one line, "Backup of the current site: <paths>" (container paths in the
// container, paths from the project folder on this machine). The caller has loaded the
// configuration. Failure: "backup failed: <cause>", and then nothing has changed. A listing that
// fails after bench succeeded is only a warning: the backup is there.
Status BackupBeforeChange(const routing::Deps& deps);

// The files of one backup in `listing` (a file name per line, newest first, as "ls -1t" gives):
// the first name and every other that begins with its time stamp (the text before its first
// "-"), in listing order. Names without a stamp stand alone.
std::vector<std::string> NewestBackupFiles(const std::string& listing);

// Whether Restore first backs up the site as it is.
enum class BackupFirst { kYes, kNo };

// Restores the site from `backup_path` (relative to the current directory, as typed). With
// BackupFirst::kYes the current site is first backed up by BackupBeforeChange, after the checks
// of the configuration and the file and before anything is copied or restored.
// A file inside the project's "sites" folder is handed to bench by its path in the container.
// Any other file is first copied next to the site as
// "temp_restore_<unix seconds>_<random letters>.sql.gz" (a new owner-only file, never a link):
// streamed into the local "sites" folder when the project has one, otherwise with
// "docker compose cp" into the container's sites folder (a named volume in the default layout).
// The copy is removed afterwards whether bench succeeded or not.
// Errors: "no configuration found: <cause>", "backup file does not exist: <path>",
// "failed to read backup file: <cause>", "failed to write temporary backup file: <cause>",
// "backup failed: <cause>", "restore command failed: <cause>", or a path error unchanged.
Status Restore(const routing::Deps& deps, const std::string& backup_path,
               BackupFirst backup_first = BackupFirst::kYes);

}  // namespace orvik::site

#include "cli/commands.h"
#include "site/backup.h"

namespace orvik::cli {

namespace {
// Positional arguments are ignored.
Status RunBackup(Context& context) { return site::Backup(context.deps); }
Status RunRestore(Context& context) { return site::Restore(context.deps, context.args[0]); }
}  // namespace

void RegisterBackupCommands(Command& root) {
  root.Add({
      .usage = "backup",
      .short_help = "Create a backup of the current project site database and files",
      .handler = RunBackup,
  });
  root.Add({
      .usage = "restore <backup_file_path>",
      .short_help = "Restore the current project site from a backup file",
      .args = ArgRule::Exactly(1),
      .handler = RunRestore,
  });
}

}  // namespace orvik::cli

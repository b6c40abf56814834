#include "cli/commands.h"
#include "site/backup.h"

namespace orvik::cli {

namespace {
// Positional arguments are ignored.
Status RunBackup(Context& context) { return site::Backup(context.deps); }
Status RunRestore(Context& context) {
  return site::Restore(
      context.deps, context.args[0],
      context.flags.Bool("no-backup") ? site::BackupFirst::kNo : site::BackupFirst::kYes);
}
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
      .long_help = "Restore the current project site from a backup file. The site as it is now "
                   "is backed up first (as 'orvik backup' does) and the new backup files are "
                   "named; --no-backup skips that.",
      .args = ArgRule::Exactly(1),
      .flags = {{.name = "no-backup",
                 .type = FlagType::kBool,
                 .help = "Skip the backup of the current site taken before restoring"}},
      .handler = RunRestore,
  });
}

}  // namespace orvik::cli

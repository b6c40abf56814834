#include "apps/app_commands.h"
#include "cli/commands.h"
#include "site/backup.h"

namespace orvik::cli {

namespace {
Status RunAppInstall(Context& context) {
  return apps::InstallApp(context.deps, context.args, context.flags.Bool("force"));
}
Status RunAppUninstall(Context& context) {
  std::function<Status()> backup_first;
  if (!context.flags.Bool("no-backup")) {
    backup_first = [&deps = context.deps] { return site::BackupBeforeChange(deps); };
  }
  return apps::UninstallApp(context.deps, context.args.at(0), context.flags.Bool("force"),
                            backup_first);
}
Status RunAppUpdate(Context& context) { return apps::UpdateApp(context.deps, context.args.at(0)); }
}  // namespace

void RegisterAppCommands(Command& root) {
  Command& app = root.Add({.usage = "app", .short_help = "Manage apps on the project site"});
  app.Add({
      .usage = "install <app_name_or_url> [repo_url]",
      .short_help = "Install an app onto the current project site",
      .args = ArgRule::Between(1, 2),
      .flags = {{.name = "force",
                 .type = FlagType::kBool,
                 .help = "Force install app even if already installed"}},
      .handler = RunAppInstall,
  });
  app.Add({
      .usage = "uninstall <app_name>",
      .short_help = "Uninstall an app from the current project site",
      .args = ArgRule::Exactly(1),
      .flags = {{.name = "force",
                 .type = FlagType::kBool,
                 .help = "Force uninstall app even if missing dependencies"},
                {.name = "no-backup",
                 .type = FlagType::kBool,
                 .help = "Skip the backup of the site taken before the app's tables are dropped"}},
      .handler = RunAppUninstall,
  });
  // "upgrade" is only an alias here; the top-level upgrade is the self-upgrade.
  app.Add({
      .usage = "update <app_name>",
      .short_help = "Update an app to the latest version or commit",
      .aliases = {"upgrade"},
      .args = ArgRule::Exactly(1),
      .handler = RunAppUpdate,
  });
}

}  // namespace orvik::cli

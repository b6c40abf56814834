/*
 * Groups the local development commands under "dev". The group has no handler of its own, and each
 * subcommand passes the shared dependencies to the apps code and returns the resulting status
 * unchanged.
 */
#include "apps/dev_commands.h"
#include "cli/commands.h"

namespace orvik::cli {

namespace {
// Relies on the Exactly(1) rule declared for create-app below; at(0) would throw on an empty list.
Status RunCreateApp(Context& context) { return apps::CreateApp(context.deps, context.args.at(0)); }
// watch, reload and console ignore positional arguments.
Status RunWatch(Context& context) { return apps::WatchAssets(context.deps); }
Status RunReload(Context& context) { return apps::ReloadBackend(context.deps); }
Status RunConsole(Context& context) { return apps::OpenConsole(context.deps); }
}  // namespace

void RegisterDevCommands(Command& root) {
  // Add returns the command as stored in the tree, so the subcommands added through this reference
  // become part of it.
  Command& dev =
      root.Add({.usage = "dev", .short_help = "Development commands for local environment"});
  dev.Add({
      .usage = "create-app <app_name>",
      .short_help = "Create a new custom app inside the development environment",
      .args = ArgRule::Exactly(1),
      .handler = RunCreateApp,
  });
  dev.Add(
      {.usage = "watch", .short_help = "Run the asset watcher in foreground", .handler = RunWatch});
  dev.Add({
      .usage = "reload",
      .short_help = "Restart the backend container to apply Python changes",
      .handler = RunReload,
  });
  dev.Add({.usage = "console",
           .short_help = "Open the python interactive console",
           .handler = RunConsole});
}

}  // namespace orvik::cli

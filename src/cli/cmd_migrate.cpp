/*
 * Starts a migration from the version named on the command line; Exactly(1) below is what lets the
 * handler index args directly.
 */
#include "cli/commands.h"
#include "migrate/migrate.h"

namespace orvik::cli {

namespace {
Status RunMigrateFrom(Context& context) {
  return migrate::MigrateFrom(context.deps, context.args[0]);
}
}  // namespace

void RegisterMigrateCommand(Command& root) {
  root.Add({
      .usage = "migrate-from <version>",
      .short_help = "Migrate project environment from a previous version",
      .args = ArgRule::Exactly(1),
      .handler = RunMigrateFrom,
  });
}

}  // namespace orvik::cli

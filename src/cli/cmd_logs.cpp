/*
 * Shows service logs, turning the positional words into the list of services. No argument rule is
 * declared, so any number is accepted, and none gives an empty list.
 */
#include "cli/commands.h"
#include "site/logs.h"

namespace orvik::cli {

namespace {
Status RunLogs(Context& context) {
  site::LogsOptions options{.follow = context.flags.Bool("follow"), .services = context.args};
  // Changed tells an omitted --tail from one that was typed, so without the flag the field keeps
  // the default that LogsOptions gives it.
  if (context.flags.Changed("tail")) options.tail = context.flags.String("tail");
  return site::ShowLogs(context.deps, options);
}
}  // namespace

void RegisterLogsCommand(Command& root) {
  root.Add({
      .usage = "logs [service...]",
      .short_help = "Show the logs of the current project's services",
      .flags = {{.name = "follow",
                 .shorthand = 'f',
                 .type = FlagType::kBool,
                 .help = "Keep printing new lines until ctrl+c"},
                // A string, so that a wrong value gets this command's own message.
                {.name = "tail",
                 .type = FlagType::kString,
                 .help = "Show only the last N lines of each service"}},
      .handler = RunLogs,
  });
}

}  // namespace orvik::cli

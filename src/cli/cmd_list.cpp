/*
 * Lists the projects on this machine, as text or JSON; the flag is handed down as a bool, so both
 * forms come from the same ListProjects call.
 */
#include "cli/commands.h"
#include "site/projects.h"

namespace orvik::cli {

namespace {
Status RunList(Context& context) {
  return site::ListProjects(context.deps, context.flags.Bool("json"));
}
}  // namespace

void RegisterListCommand(Command& root) {
  root.Add({
      .usage = "list",
      .short_help = "List the projects created on this machine",
      .args = ArgRule::None(),
      .flags = {{.name = "json", .type = FlagType::kBool, .help = "Print the list as JSON"}},
      .handler = RunList,
  });
}

}  // namespace orvik::cli

/*
 * Sets the site hostname from one argument; the handler's args[0] has no check of its own and
 * depends on Exactly(1) below.
 */
#include "cli/commands.h"
#include "site/settings.h"

namespace orvik::cli {

namespace {
Status RunSetHostname(Context& context) { return site::SetHostname(context.deps, context.args[0]); }
}  // namespace

void RegisterHostnameCommand(Command& root) {
  root.Add({
      .usage = "set:hostname <hostname>",
      .short_help = "Update the site hostname configuration",
      .args = ArgRule::Exactly(1),
      .handler = RunSetHostname,
  });
}

}  // namespace orvik::cli

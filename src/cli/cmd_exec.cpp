#include "cli/commands.h"
#include "site/container.h"

namespace orvik::cli {

namespace {
Status RunExec(Context& context) { return site::Exec(context.deps, context.args); }
}  // namespace

void RegisterExecCommand(Command& root) {
  // Options of the command run inside the container need "--" in front of them, as flags are
  // read anywhere on the line.
  root.Add({
      .usage = "exec [command]",
      .short_help = "Execute a command inside the backend container",
      .long_help = "exec runs an arbitrary command inside the backend Docker container of the "
                   "active project.",
      .args = ArgRule::AtLeast(1),
      .handler = RunExec,
  });
}

}  // namespace orvik::cli

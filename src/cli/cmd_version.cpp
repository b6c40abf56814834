#include <cstdio>

#include "cli/banner.h"
#include "cli/commands.h"

namespace orvik::cli {

namespace {
Status RunVersion(Context& context) {
  // The banner writes to the process's standard output; keep our own output before it.
  context.deps.console.Out().flush();
  PrintVersion();
  std::fflush(stdout);
  return Ok();
}
}  // namespace

void RegisterVersionCommand(Command& root) {
  root.Add({
      .usage = "version",
      .short_help = "Print version info",
      .args = ArgRule::None(),
      .handler = RunVersion,
  });
}

}  // namespace orvik::cli

#include "cli/commands.h"

namespace orvik::cli {

namespace {
Status RunUpgrade(Context& context) { return NotAvailableYet(context); }
}  // namespace

void RegisterUpgradeCommand(Command& root) {
  root.Add({
      .usage = "upgrade [version]",
      .short_help = "Upgrade the orvik CLI binary to a specific version",
      .args = ArgRule::AtMost(1),
      .handler = RunUpgrade,
  });
}

}  // namespace orvik::cli

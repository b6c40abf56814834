/*
 * Upgrades the orvik binary itself, to the version given as an argument if there is one.
 */
#include <optional>
#include <string>

#include "cli/commands.h"
#include "upgrade/upgrade.h"

namespace orvik::cli {

namespace {
Status RunUpgrade(Context& context) {
  // Without an argument this stays nullopt, and RunUpgrade decides which version that means.
  std::optional<std::string> version;
  if (!context.args.empty()) version = context.args[0];
  return upgrade::RunUpgrade(context.deps, version);
}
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

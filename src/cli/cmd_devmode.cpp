/*
 * Switches developer mode, passing the optional word on as it was typed.
 */
#include <optional>

#include "cli/commands.h"
#include "site/settings.h"

namespace orvik::cli {

namespace {
Status RunDevmode(Context& context) {
  // A missing argument stays nullopt here, which leaves the choice of the default to SetDevMode.
  // The valid_args below feed completion; this handler does not compare the word with them.
  std::optional<std::string> mode;
  if (!context.args.empty()) mode = context.args[0];
  return site::SetDevMode(context.deps, mode);
}
}  // namespace

void RegisterDevmodeCommand(Command& root) {
  root.Add({
      .usage = "devmode [on|off]",
      .short_help = "Enable or disable ERPNext developer mode",
      .long_help = "Enable or disable developer_mode in the Frappe bench configuration.\n\n"
                   "Running without arguments defaults to \"on\".",
      .args = ArgRule::AtMost(1),
      .handler = RunDevmode,
      .valid_args = {"on", "off"},
  });
}

}  // namespace orvik::cli

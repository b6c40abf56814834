#include "cli/commands.h"
#include "cli/help.h"
#include "cli/parser.h"

namespace orvik::cli {

namespace {
// "help app install" shows the help of that command; words that name nothing at the root are an
// unknown topic, answered with the root's help.
Status RunHelp(Context& context) {
  auto found = FindCommand(context.root, context.args);
  if (!found) {
    std::string topic;
    for (const auto& word : context.args) topic += (topic.empty() ? "" : " ") + word;
    context.deps.console.Out() << "Unknown help topic \"" << topic << "\"\n";
    WriteHelp(context.root, context.deps.console.Out());
    return Ok();
  }
  WriteHelp(*found->command, context.deps.console.Out());
  return Ok();
}
}  // namespace

void RegisterHelpCommand(Command& root) {
  root.Add({
      .usage = "help [command]",
      .short_help = "Help about any command",
      .long_help = "Help provides help for any command in the application.\n"
                   "Simply type " +
                   root.path + " help [path to command] for full details.",
      .handler = RunHelp,
  });
}

}  // namespace orvik::cli

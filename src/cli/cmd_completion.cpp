#include "cli/commands.h"
#include "cli/completion.h"

namespace orvik::cli {

namespace {

using ScriptFunction = std::string (*)(const std::string&);

Command ShellCommand(const std::string& shell, const std::string& title, std::string how,
                     ScriptFunction script) {
  return {
      .usage = shell,
      .short_help = "Generate the autocompletion script for " + title,
      .long_help =
          "Generate the autocompletion script for the " + title + " shell.\n\n" + std::move(how),
      .args = ArgRule::None(),
      .handler =
          [script](Context& context) {
            context.deps.console.Out() << script(context.root.path);
            return Ok();
          },
  };
}

}  // namespace

void RegisterCompletionCommands(Command& root) {
  const std::string& program = root.path;
  Command& completion = root.Add({
      .usage = "completion",
      .short_help = "Generate the autocompletion script for the specified shell",
      .long_help = "Generate the autocompletion script for " + program +
                   " for the specified shell.\nSee each sub-command's help for details on how to "
                   "use the generated script.",
  });
  completion.Add(ShellCommand("bash", "bash",
                              "To load completions in your current shell session:\n\n"
                              "\tsource <(" +
                                  program +
                                  " completion bash)\n\n"
                                  "To load completions for every new session, execute once:\n\n"
                                  "\t" +
                                  program + " completion bash > /etc/bash_completion.d/" + program,
                              BashScript));
  completion.Add(ShellCommand("zsh", "zsh",
                              "To load completions in your current shell session, or for every "
                              "new session from ~/.zshrc:\n\n"
                              "\tsource <(" +
                                  program + " completion zsh)",
                              ZshScript));
  completion.Add(ShellCommand("fish", "fish",
                              "To load completions in your current shell session:\n\n"
                              "\t" +
                                  program +
                                  " completion fish | source\n\n"
                                  "To load completions for every new session, execute once:\n\n"
                                  "\t" +
                                  program + " completion fish > ~/.config/fish/completions/" +
                                  program + ".fish",
                              FishScript));
  completion.Add(
      ShellCommand("powershell", "powershell",
                   "To load completions in your current shell session:\n\n"
                   "\t" +
                       program +
                       " completion powershell | Out-String | Invoke-Expression\n\n"
                       "To load completions for every new session, add the output of the "
                       "above command to your powershell profile.",
                   PowerShellScript));
}

}  // namespace orvik::cli

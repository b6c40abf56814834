#include "site/common.h"

#include <utility>

#include "routing/routing.h"

namespace orvik::site {

Status RunShown(ProcessRunner& runner, Command command, std::ostream& out) {
  out.flush();
  command.out = Stream::kInherit;
  command.err = Stream::kInherit;
  return runner.Run(command);
}

Status RunInteractive(ProcessRunner& runner, Command command, std::ostream& out) {
  command.in = Stream::kInherit;
  return RunShown(runner, std::move(command), out);
}

void RunQuietly(ProcessRunner& runner, const Command& command) {
  Command quiet = command;
  quiet.in = quiet.out = quiet.err = Stream::kNull;
  (void)runner.Run(quiet);
}

Command ComposeCommand(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "compose");
  return Command{.program = "docker", .args = std::move(args), .dir = dir};
}

std::string DryRunBenchLine(const std::vector<std::string>& args) {
  std::vector<std::string> words{"exec", "-T", "backend", "bench"};
  words.insert(words.end(), args.begin(), args.end());
  return routing::DryRunLine(ComposeCommand("", std::move(words)));
}

}  // namespace orvik::site

/*
 * Both overloads flush the given streams, overwrite the command's stream settings for the mode and
 * pass it to the runner; `command` is a by-value copy, so the caller's own stays as it was.
 */
#include "routing/attach.h"

#include <utility>

namespace orvik::routing {
namespace {

void Wire(Command& command, Attach mode) {
  switch (mode) {
    case Attach::kInteractive:
      command.in = Stream::kInherit;
      // Interactive is output mode with console input added.
      [[fallthrough]];
    case Attach::kOutput:
      command.out = Stream::kInherit;
      command.err = Stream::kInherit;
      return;
    case Attach::kQuiet:
      command.in = command.out = command.err = Stream::kNull;
      return;
  }
}

}  // namespace

Status RunAttached(ProcessRunner& runner, Command command, Attach mode, std::ostream& out) {
  out.flush();
  Wire(command, mode);
  return runner.Run(command);
}

Status RunAttached(ProcessRunner& runner, Command command, Attach mode, std::ostream& out,
                   std::ostream& err) {
  out.flush();
  err.flush();
  Wire(command, mode);
  return runner.Run(command);
}

}  // namespace orvik::routing

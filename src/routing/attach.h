// Running a child beside the tool's own console lines: the one place that decides which of the
// console's streams a child gets.
#pragma once

#include <ostream>

#include "platform/error.h"
#include "platform/process.h"

namespace orvik::routing {

enum class Attach {
  kOutput,       // standard output and error on the console; input as the command has it
  kInteractive,  // the console's input too (bench asks questions, shells want input)
  kQuiet,        // every stream on the null device, for steps whose output nobody reads
};

// Runs `command` with its streams wired as `mode` says, after flushing `out` (and `err`): our
// own buffered lines must reach the console before the child writes to it.
Status RunAttached(ProcessRunner& runner, Command command, Attach mode, std::ostream& out);
Status RunAttached(ProcessRunner& runner, Command command, Attach mode, std::ostream& out,
                   std::ostream& err);

}  // namespace orvik::routing

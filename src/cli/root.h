#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/parser.h"
#include "platform/error.h"

namespace orvik::cli {

// The whole command tree. Cheap: declarations only, nothing is read or started.
std::unique_ptr<Command> BuildTree();

// Runs the command line: the version shortcut, then the command tree, with the real dependencies
// (the process's console, the real process runner, the network, the machine's clock) and the run
// modes read from the environment once, here.
Status Execute(int argc, char** argv);
// The same for the words after the program name, with the given dependencies.
Status Execute(const std::vector<std::string>& words, const routing::Deps& deps);

}  // namespace orvik::cli

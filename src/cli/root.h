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

// Runs the command line: the version shortcut, then the command tree, on the process's console
// with the real process runner.
Status Execute(int argc, char** argv);
// The same for the words after the program name, on the given console.
Status Execute(const std::vector<std::string>& words, const Io& io);

}  // namespace orvik::cli

// Generated help: the command's text, usage line, aliases, subcommands sorted by name, flags.
#pragma once

#include <ostream>
#include <string>

#include "cli/command.h"

namespace orvik::cli {

std::string HelpText(const Command& command);
void WriteHelp(const Command& command, std::ostream& out);

}  // namespace orvik::cli

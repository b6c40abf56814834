// The manual page (roff, section 1) generated from the command tree, so that the page and the
// built-in help never disagree. The Debian package carries it as orvik.1.
#pragma once

#include <string>

#include "cli/command.h"

namespace orvik::cli {

// NAME, SYNOPSIS, DESCRIPTION, COMMANDS (every visible command with its usage line, help text
// and flags), ENVIRONMENT (the ORVIK_* settings and the run modes), FILES and SEE ALSO.
// `version` goes into the page's header.
std::string ManPage(const Command& root, const std::string& version);

}  // namespace orvik::cli

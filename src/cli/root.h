#pragma once

#include "platform/error.h"

namespace orvik::cli {

// Runs the command line: the version shortcut, then the command tree.
Status Execute(int argc, char** argv);

}  // namespace orvik::cli

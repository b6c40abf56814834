// The provisioning step of `orvik new --run`, kept behind one function so the command does not
// depend on how provisioning is put together.
#pragma once

#include <string>

#include "cli/command.h"
#include "platform/error.h"

namespace orvik::cli {

// Provisions the project in `dir` (dry run: list the steps without running them).
Status RunProvisioningForNew(const std::string& dir, bool dry_run, Context& context);

}  // namespace orvik::cli

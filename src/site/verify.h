#pragma once

#include <string>

#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::site {

// Checks that the configuration of the project in `project_dir` (which may differ from
// deps.project_dir) is valid and that its compose file agrees with it. Warnings go to the console;
// the first disagreement is returned as the error.
Status Verify(const routing::Deps& deps, const std::string& project_dir);

}  // namespace orvik::site

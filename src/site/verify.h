#pragma once

#include <ostream>
#include <string>

#include "platform/error.h"

namespace orvik::site {

// Checks that the project's configuration is valid and that its compose file agrees with it.
// Warnings go to `out`; the first disagreement is returned as the error.
Status Verify(const std::string& project_dir, std::ostream& out);

}  // namespace orvik::site

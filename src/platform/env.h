// Reading the process environment.
#pragma once

#include <string>

namespace orvik {

// The variable's value, or "" when unset.
std::string GetEnv(const char* name);

}  // namespace orvik

/*
 * Copies an environment variable into a string; unset and empty look alike.
 */
#include "platform/env.h"

#include <cstdlib>

namespace orvik {

std::string GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace orvik

// The configuration of a new project built from the command's flags, without the wizard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/console.h"
#include "platform/error.h"

namespace orvik::project {

// The values BuildConfigFromFlags takes besides the existing configuration.
struct FlagValuesForConfig {
  std::string company;
  std::string host_name;
  int port = 0;
  std::string environment;
  std::string admin_password;
  std::string image;
  std::string version;
  std::string apps;
  bool auto_check_version = false;
};

// A validated configuration from flags, the existing configuration (when there is one) and
// defaults; asks for the Administrator password only when neither gives one. Error: the first
// rule Config::Validate finds broken.
Result<config::Config> BuildConfigFromFlags(const std::optional<config::Config>& existing,
                                            const FlagValuesForConfig& values, Console& console);

// The --apps text: comma-separated names (default repository by lower-cased name) or
// "name:url" items (split at the first ":" when the item also holds a "/").
config::AppsList ParseAppsFlag(std::string_view text);

}  // namespace orvik::project

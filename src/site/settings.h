// Commands that change one setting of the project's site: the Administrator password, the host
// name and developer mode. Each loads the configuration from the project folder first and fails
// with "no configuration found in the current directory: <cause>" without one.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::site {

// What a dry run shows in place of the password, whatever its length.
inline constexpr const char* kPasswordMask = "********";

// Sets the site's Administrator password to `password` (taken as typed), or to a generated one,
// and records it as admin_password. In dry-run mode bench is not run (the line shows the mask)
// but the configuration is still saved. Errors: "password must be at least 4 characters",
// "failed to reset Administrator password: <cause>" (configuration unchanged),
// "failed to save updated config: <cause>".
Status ResetPassword(const routing::Deps& deps, const std::optional<std::string>& password);

// Stores the trimmed host name in the configuration and the project's registry entry (registry
// failures ignored; an unregistered project is not added), sets it in the site and restarts the
// frontend (its failure ignored). Dry-run mode prints both commands instead.
// Errors: "hostname cannot be empty", "invalid hostname format: must start with 'http://' or
// 'https://'", "failed to save updated config: <cause>", "failed to update site host_name in
// container: <cause>" (the files stay updated).
Status SetHostname(const routing::Deps& deps, const std::string& host_name);

// `mode` is absent (on), "on" or "off", compared exactly. Errors: "invalid argument: "WORD"
// (expected
// \"on\" or \"off\")", "failed to set developer_mode: <cause>".
Status SetDevMode(const routing::Deps& deps, const std::optional<std::string>& mode);

}  // namespace orvik::site

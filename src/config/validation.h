// Validation rules of the configuration. Config::Validate (config.h) applies them in order;
// the single-answer validators serve the setup wizard, which only asks whether they failed.
#pragma once

#include <string_view>

#include "config/config.h"
#include "platform/error.h"

namespace orvik::config {

// Empty passes; otherwise "local", "staging" or "production" in any case: "invalid environment".
Status ValidateEnvironment(std::string_view environment);

// Trimmed text not empty: "company name cannot be empty".
Status ValidateCompany(std::string_view company);
// The text exactly as typed is a decimal integer ("port must be a number") in 1..65535
// ("port out of range").
Status ValidatePort(std::string_view port);
// Not empty ("admin password cannot be empty") and at least 4 bytes ("admin password must be
// at least 4 characters"); blanks count.
Status ValidateAdminPassword(std::string_view password);
// Trimmed text not empty: "docker image cannot be empty".
Status ValidateDockerImage(std::string_view image);
// Trimmed text not empty: "docker version cannot be empty".
Status ValidateDockerVersion(std::string_view version);

// An app name is the name of the app's Python package: ASCII letters, digits and "_", not
// starting with a digit. bench takes it as a word of its command line, git as a folder below
// "apps", compose.yml as part of variable names, so nothing else may pass (no "-x" option, no
// "../", no blank). Exactly as given, nothing trimmed: invalid app name "NAME": use letters,
// digits and "_", not starting with a digit.
Status ValidateAppName(std::string_view name);
// ValidateAppName for every entry, in order; the first invalid name is the error.
Status ValidateAppNames(const AppsList& apps);

}  // namespace orvik::config

#pragma once

#include <string>

namespace orvik::apps {

// The branch `bench get-app` checks out for a well-known app, looked up by the name exactly as
// configured (case-sensitive); "" when the app is not in the table and the project's detected
// framework branch applies.
std::string DefaultAppBranch(const std::string& app_name);

}  // namespace orvik::apps

/*
 * Looks up an app's own branch in the known-apps table, by exact name.
 */
#include "apps/branches.h"

#include "config/app_repos.h"

namespace orvik::apps {

std::string DefaultAppBranch(const std::string& app_name) {
  const config::KnownApp* app = config::FindKnownApp(app_name);
  return app == nullptr ? std::string() : std::string(app->branch);
}

}  // namespace orvik::apps

/*
 * Looks names up in the kKnownApps table and builds the clone URL of a match.
 */
#include "config/app_repos.h"

#include "config/settings.h"
#include "platform/text.h"

namespace orvik::config {

const KnownApp* FindKnownApp(std::string_view name) {
  for (const KnownApp& app : kKnownApps) {
    if (app.name == name) return &app;
  }
  return nullptr;
}

std::string GetStandardAppRepo(std::string_view name) {
  // FindKnownApp compares exactly, so the name is lowered first: "HRMS" finds "hrms".
  const KnownApp* app = FindKnownApp(text::AsciiLower(name));
  if (app == nullptr) return "";
  return "https://" + settings::GitHubHost() + "/frappe/" + std::string(app->name) + ".git";
}

}  // namespace orvik::config

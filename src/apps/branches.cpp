#include "apps/branches.h"

#include <map>

namespace orvik::apps {

std::string DefaultAppBranch(const std::string& app_name) {
  static const std::map<std::string, std::string> kBranches = {
      {"hrms", "version-16"}, {"crm", "main"}, {"payments", "version-16"}, {"slides", "develop"}};
  auto it = kBranches.find(app_name);
  return it == kBranches.end() ? std::string() : it->second;
}

}  // namespace orvik::apps

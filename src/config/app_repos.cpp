#include "config/app_repos.h"

#include "config/settings.h"
#include "platform/env.h"
#include "platform/text.h"

namespace orvik::config {

const std::map<std::string, std::string>& DefaultAppRepos() {
  static const std::map<std::string, std::string> kRepos = [] {
    std::string base = "https://" + config::settings::GitHubHost() + "/frappe/";
    return std::map<std::string, std::string>{{"hrms", base + "hrms.git"},
                                              {"payments", base + "payments.git"},
                                              {"crm", base + "crm.git"},
                                              {"slides", base + "slides.git"}};
  }();
  return kRepos;
}

std::string GetStandardAppRepo(std::string_view name) {
  const auto& repos = DefaultAppRepos();
  auto it = repos.find(text::AsciiLower(name));
  return it == repos.end() ? std::string() : it->second;
}

}  // namespace orvik::config

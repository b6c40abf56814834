#pragma once

#include <map>
#include <string>
#include <string_view>

namespace orvik::config {

// The built-in apps and their HTTPS clone URLs on the GitHubHost setting's host:
// hrms, payments, crm, slides.
const std::map<std::string, std::string>& DefaultAppRepos();

// The repository of a built-in app (name compared in lower case), or "" for any other name.
std::string GetStandardAppRepo(std::string_view name);

}  // namespace orvik::config

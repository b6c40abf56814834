// The well-known apps: the ones the wizard offers as ticks, whose repository a bare name stands
// for, and whose branch `bench get-app` checks out. One table, so adding an app here is the
// whole change.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace orvik::config {

struct KnownApp {
  std::string_view name;    // lower case, as configured
  std::string_view branch;  // what `bench get-app` checks out for it
};

// In the order the wizard lists them.
inline constexpr std::array<KnownApp, 4> kKnownApps = {{
    {"hrms", "version-16"},
    {"payments", "version-16"},
    {"crm", "main"},
    {"slides", "develop"},
}};

// The entry named exactly `name` (case-sensitive), or nullptr.
const KnownApp* FindKnownApp(std::string_view name);

// The HTTPS clone URL of a well-known app (name compared in lower case) under "frappe/" on the
// GitHubHost setting's host, or "" for any other name.
std::string GetStandardAppRepo(std::string_view name);

}  // namespace orvik::config

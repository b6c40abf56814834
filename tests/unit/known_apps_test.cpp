#include <gtest/gtest.h>

#include <string>

#include "apps/branches.h"
#include "config/app_repos.h"

namespace orvik {
namespace {

// The branch follows the name exactly as configured: "CRM" is somebody's own app.
TEST(KnownAppsTest, BranchByExactName) {
  struct Case {
    const char* name;
    const char* branch;
  } cases[] = {
      {"hrms", "version-16"},
      {"payments", "version-16"},
      {"crm", "main"},
      {"slides", "develop"},
      {"CRM", ""},
      {"erpnext", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(apps::DefaultAppBranch(c.name), c.branch) << c.name;
}

// Every app with a default branch has a default repository too, and the other way round.
TEST(KnownAppsTest, BranchAndRepositoryComeTogether) {
  for (const config::KnownApp& app : config::kKnownApps) {
    const std::string name(app.name);
    EXPECT_NE(apps::DefaultAppBranch(name), "") << name;
    EXPECT_TRUE(config::GetStandardAppRepo(name).ends_with("/frappe/" + name + ".git")) << name;
  }
}

}  // namespace
}  // namespace orvik

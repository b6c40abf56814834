/*
 * Pins the table and JSON renderings of the project registry. Golden files hold the full output
 * for two sample projects, and the parsed JSON is checked for values that are easy to get wrong:
 * times, empty lists and invalid text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "site/projects.h"
#include "support/golden.h"

namespace orvik::site {
namespace {

config::Registry TwoProjects() {
  return {.projects = {
              {.name = "acme",
               .path = "/home/dev/acme",
               .host_name = "http://acme.local:8123",
               .port = 8123,
               .apps = {"hrms", "crm"},
               .created = {.unix_seconds = 1700000000, .nanos = 5000, .offset_seconds = 3600}},
              {.name = "beta-shop",
               .path = "/srv/erp/beta-shop",
               .host_name = "http://localhost:8080",
               .port = 8080,
               .created = {.unix_seconds = 1710000000}},
          }};
}

TEST(ProjectsListTest, TableAndJSONMatchGoldenFiles) {
  support::ExpectGolden("site/list.txt", ProjectsTable(TwoProjects()));
  const std::string json = ProjectsJSON(TwoProjects());
  support::ExpectGolden("site/list.json", json);
  // The created time is the registry's, offset kept, and parses back.
  auto parsed = nlohmann::json::parse(json);
  // 1700000000 is 22:13:20 UTC; the offset of 3600 seconds makes it 23:13:20+01:00, and 5000
  // nanoseconds print as .000005.
  EXPECT_EQ(parsed[0]["created"], "2023-11-14T23:13:20.000005+01:00");
  // The second project sets no apps: readers get an empty array, not null.
  EXPECT_EQ(parsed[1]["apps"], nlohmann::json::array());
}

TEST(ProjectsListTest, AnEmptyRegistryGivesAHintOrAnEmptyArray) {
  EXPECT_EQ(ProjectsTable({}), "No projects yet: create one with 'orvik new <name>'.\n");
  EXPECT_EQ(ProjectsJSON({}), "[]\n");
}

TEST(ProjectsListTest, InvalidBytesInANameStillGiveValidJSON) {
  config::Registry registry{.projects = {{.name = "bad\xff", .path = "/p/bad\xff"}}};
  const std::string json = ProjectsJSON(registry);
  // Checked first, since parse throws on invalid JSON.
  ASSERT_TRUE(nlohmann::json::accept(json)) << json;
  // The byte ff cannot occur in UTF-8; it comes out as U+FFFD, whose encoding is ef bf bd.
  EXPECT_EQ(nlohmann::json::parse(json)[0]["name"], "bad\xef\xbf\xbd");
}

}  // namespace
}  // namespace orvik::site

/*
 * Pins the JSON form of a Config down to the byte and checks that decoding reverses it. EncodeJSON
 * turns a record into indented text and DecodeJSON reads it back, ignoring unknown keys but
 * refusing a known key of the wrong type with an error that names the field. The tests work on
 * strings alone and touch no files.
 */
#include <gtest/gtest.h>

#include "config/codec.h"

namespace orvik::config {
namespace {

// The unset domain, database passwords, image, version and version check leave no key behind. An
// app without a repo is written as a bare string, one with a repo as an object, and both shapes
// must decode to the same list.
TEST(ConfigJSONTest, EncodesFieldOrderAndOmissionsAndReadsBack) {
  Config cfg{.company = "Acme",
             .host_name = "http://localhost:8123",
             .port = 8123,
             .environment = "local",
             .apps = {{.name = "hrms"}, {.name = "my_app", .repo = "https://x/org/my_app.git"}},
             .admin_password = "1234"};
  std::string json = EncodeJSON(cfg);
  EXPECT_EQ(json,
            "{\n"
            "  \"company\": \"Acme\",\n"
            "  \"host_name\": \"http://localhost:8123\",\n"
            "  \"port\": 8123,\n"
            "  \"environment\": \"local\",\n"
            "  \"apps\": [\n"
            "    \"hrms\",\n"
            "    {\n"
            "      \"name\": \"my_app\",\n"
            "      \"repo\": \"https://x/org/my_app.git\"\n"
            "    }\n"
            "  ],\n"
            "  \"admin_password\": \"1234\"\n"
            "}\n");
  EXPECT_EQ(*DecodeJSON(json), cfg);
}

// An empty list is written as null rather than [] or a missing key, so null has to decode to an
// empty list.
TEST(ConfigJSONTest, NoAppsIsNull) {
  std::string json = EncodeJSON(Config{});
  EXPECT_NE(json.find("\"apps\": null"), std::string::npos) << json;
  EXPECT_EQ(*DecodeJSON(json), Config{});
}

// The host name stays empty although a domain is given: the fallback to the domain belongs to
// LoadConfigFile, not to this decoder. A null repo reads as no repo.
TEST(ConfigJSONTest, DecodesEveryFieldAndIgnoresUnknownKeys) {
  auto cfg = DecodeJSON(R"({"company": "Acme", "host_name": "", "domain": "erp.example.com",
    "port": 8080, "environment": "Staging", "apps": ["crm", {"name": "x", "repo": null}],
    "db_root_password": "r", "db_password": "d", "admin_password": "a", "image": "i",
    "version": "v", "auto_check_version": true, "extra": {"nested": [1]}})");
  ASSERT_TRUE(cfg) << cfg.error().Text();
  EXPECT_EQ(*cfg, (Config{.company = "Acme",
                          .domain = "erp.example.com",
                          .port = 8080,
                          .environment = "Staging",
                          .apps = {{.name = "crm"}, {.name = "x"}},
                          .db_root_password = "r",
                          .db_password = "d",
                          .admin_password = "a",
                          .image = "i",
                          .version = "v",
                          .auto_check_version = true}));
}

// 4294967296 is 2^32, a whole number that does not fit the field, so it gets a range error, while
// 8123.5 fails as the wrong kind of number.
TEST(ConfigJSONTest, DecodeErrors) {
  struct Case {
    const char* doc;
    const char* error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"port": "8123"})", "json: cannot decode string into the integer field \"port\""},
           {R"({"port": 8123.5})", "json: cannot decode number into the integer field \"port\""},
           {R"({"port": 4294967296})", "json: port 4294967296 out of range"},
           {R"({"company": 5})", "json: cannot decode number into the text field \"company\""},
           {R"({"apps": "hrms"})", "json: cannot decode string into the list field \"apps\""},
           {R"({"apps": [1]})", "json: cannot decode number into the app field \"apps\""},
           {R"({"apps": [{"name": []}]})",
            "json: cannot decode array into the text field \"name\""},
           {R"({"auto_check_version": "yes"})",
            "json: cannot decode string into the boolean field \"auto_check_version\""},
           {R"([1])", "json: cannot decode array into a configuration"},
       }) {
    auto cfg = DecodeJSON(c.doc);
    ASSERT_FALSE(cfg) << c.doc;
    EXPECT_EQ(cfg.error().Text(), c.error) << c.doc;
  }
  // The text is 12 characters long, so column 13 is the position just past its end, where a value
  // was expected.
  auto broken = DecodeJSON("{\"company\": ");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().Text().starts_with("json: line 1, column 13: syntax error"))
      << broken.error().Text();
}

}  // namespace
}  // namespace orvik::config

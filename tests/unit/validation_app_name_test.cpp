// App names: one rule (a Python package name) wherever a name enters, including configuration
// files written by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "config/validation.h"
#include "platform/fs.h"
#include "support/temp_project.h"

namespace orvik::config {
namespace {

// Turns a Status into text so that one EXPECT_EQ covers both outcomes: "" stands for success.
std::string ErrorText(const Status& st) { return st ? "" : st.error().Text(); }

// Takes the name as the message shows it, with its quotes and escapes, and not the raw name.
std::string Refusal(const std::string& quoted) {
  return "invalid app name " + quoted +
         ": use letters, digits and \"_\", not starting with a digit";
}

TEST(ValidateAppNameTest, OnlyPackageNamesPass) {
  for (const char* ok : {"hrms", "HRMS", "my_app", "_private", "_", "app2", "a1_b2", "Custom"}) {
    EXPECT_EQ(ErrorText(ValidateAppName(ok)), "") << ok;
  }
  // quoted is written out by hand because it is not always the name between quotes: a newline
  // appears as \n and a zero byte as \x00, while "đơn" is shown as it is.
  struct Case {
    std::string name;
    std::string quoted;
  };
  // The last row gives its length explicitly, since a string built from the bare literal would end
  // at the zero byte and become the valid name "a".
  const Case bad[] = {
      {"", "\"\""},
      {"../../x", "\"../../x\""},
      {"-x", "\"-x\""},
      {"--force", "\"--force\""},
      {"my-app", "\"my-app\""},
      {"my app", "\"my app\""},
      {" hrms", "\" hrms\""},  // nothing is trimmed here
      {"hrms\n", "\"hrms\\n\""},
      {"2fa", "\"2fa\""},
      {"a.b", "\"a.b\""},
      {"a$b", "\"a$b\""},
      {"a/b", "\"a/b\""},
      {"đơn", "\"đơn\""},
      {std::string("a\0b", 3), "\"a\\x00b\""},
  };
  for (const Case& c : bad) {
    EXPECT_EQ(ErrorText(ValidateAppName(c.name)), Refusal(c.quoted)) << c.quoted;
  }
}

TEST(ValidateAppNameTest, ValidateChecksEveryAppAfterTheOtherRules) {
  Config cfg{.company = "Acme",
             .port = 8123,
             .apps = {{"hrms", ""}, {"my-app", "https://example.com/my-app.git"}, {"-x", ""}},
             .admin_password = "abcd",
             .image = "img",
             .version = "1.0.0"};
  // Two names are bad, and the first in list order is reported: "my-app" before "-x".
  EXPECT_EQ(ErrorText(cfg.Validate()), Refusal("\"my-app\""));
  EXPECT_EQ(ErrorText(ValidateAppNames(cfg.apps)), Refusal("\"my-app\""));
  // The bad names are still in place, so this shows that the port is checked before them.
  cfg.port = 0;
  EXPECT_EQ(ErrorText(cfg.Validate()), "port out of range");
  cfg.port = 8123;
  // Only the name is held to the rule; the repository may still be called my-app.git.
  cfg.apps = {{"hrms", ""}, {"My_App", "https://example.com/my-app.git"}};
  EXPECT_EQ(ErrorText(cfg.Validate()), "");
}

// A hand-written configuration whose app name would become a bench option, a path or a blank
// in compose.yml is refused when it is loaded, in every form.
TEST(ValidateAppNameTest, LoadingRefusesAnInvalidNameInEveryForm) {
  support::TempDir temp;
  const std::string dir = temp.path();
  struct Case {
    const char* file;
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {kYAMLFile, "company: Acme\nport: 8123\napps:\n  - hrms\n  - name: ../../x\n", "\"../../x\""},
      {kYAMLFile, "company: Acme\nport: 8123\napps:\n  - \"\"\n", "\"\""},
      {kJSONFile, R"({"company": "Acme", "port": 8123, "apps": [{"name": "-x"}]})", "\"-x\""},
      {kTXTFile, "company=Acme\nport=8123\napps=hrms, my app:https://example.com/a.git\n",
       "\"my app\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = fs::Join(dir, c.file);
    ASSERT_TRUE(fs::WriteFile(path, c.text, 0600));
    auto loaded = LoadConfig(dir);
    ASSERT_FALSE(loaded) << "loaded with apps of " << loaded->apps.size();
    // Loading puts its own context in front of the refusal, so only the end of the text is
    // compared.
    EXPECT_TRUE(loaded.error().Text().ends_with(Refusal(c.quoted))) << loaded.error().Text();
    // Each form has its own file name. A file left behind could be the one LoadConfig picks up in
    // the next round.
    ASSERT_TRUE(fs::Remove(path));
  }
  // The blank after the comma is dropped by the text format before the check; ValidateAppName
  // itself would refuse " Custom_2".
  ASSERT_TRUE(fs::WriteFile(fs::Join(dir, kTXTFile), "company=Acme\napps=hrms, Custom_2\n", 0600));
  auto loaded = LoadConfig(dir);
  ASSERT_TRUE(loaded) << loaded.error().Text();
  EXPECT_EQ(loaded->apps.size(), 2u);
}

}  // namespace
}  // namespace orvik::config

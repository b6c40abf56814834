/*
 * Covers ParseTXT, which reads key=value lines into a Config. Lines are handled in order: a
 * repeated key replaces the earlier value, except that apps lines add to the list. Unknown keys
 * and lines without an equals sign are skipped, and a port that cannot be parsed fails the whole
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/config.h"

namespace orvik::config {
namespace {

// Only the first equals sign splits a line, so "company = Acme = Group" gives "Acme = Group" once
// blanks and the carriage return are trimmed. Keys match by exact case, which is why "Company" is
// ignored. Port -12 parses, because range is checked by Validate and not here.
TEST(ConfigTXTTest, ReadsEveryKey) {
  auto cfg = ParseTXT(
      "# a comment\r\n"
      "\n"
      "  company = Acme = Group  \r\n"
      "host_name=http://erp.local:8123\n"
      "domain=erp.local\n"
      "port=-12\n"
      "environment=Production\n"
      "db_root_password=r\n"
      "db_password=d\n"
      "admin_password=a b\n"
      "image=i\n"
      "version=v\n"
      "auto_check_version=T\n"
      "no equals sign here\n"
      "Company=ignored\n"
      "unknown=ignored");
  ASSERT_TRUE(cfg) << cfg.error().Text();
  EXPECT_EQ(*cfg, (Config{.company = "Acme = Group",
                          .host_name = "http://erp.local:8123",
                          .domain = "erp.local",
                          .port = -12,
                          .environment = "Production",
                          .db_root_password = "r",
                          .db_password = "d",
                          .admin_password = "a b",
                          .image = "i",
                          .version = "v",
                          .auto_check_version = true}));
}

// Blank entries are dropped and an empty apps line does not clear the list. An entry splits at its
// first colon, so a bare URL becomes an app named "https" whose repo is the rest.
TEST(ConfigTXTTest, AppsAddUpAcrossLines) {
  auto cfg = ParseTXT(
      "apps=hrms, my_app:https://github.com/org/my_app.git, ,\n"
      "apps=\n"
      "apps=crm,https://github.com/org/bare.git\n");
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->apps, (AppsList{{.name = "hrms"},
                                 {.name = "my_app", .repo = "https://github.com/org/my_app.git"},
                                 {.name = "crm"},
                                 {.name = "https", .repo = "//github.com/org/bare.git"}}));
}

TEST(ConfigTXTTest, LaterLinesReplaceEarlierOnes) {
  auto cfg = ParseTXT("company=First\ncompany=Second\nport=1\nport=2\n");
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->company, "Second");
  EXPECT_EQ(cfg->port, 2);
}

// Other spellings, "yes" and "tRUE" among them, read as false without an error.
TEST(ConfigTXTTest, AutoCheckVersionOnlyTakesGoBooleans) {
  for (const char* v : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_TRUE(ParseTXT(std::string("auto_check_version=") + v)->auto_check_version) << v;
  }
  for (const char* v : {"0", "f", "FALSE", "yes", "y", "on", "tRUE", ""}) {
    EXPECT_FALSE(ParseTXT(std::string("auto_check_version=") + v)->auto_check_version) << v;
  }
}

// The valid company line before the port does not help: no partial record comes back. At most one
// sign is taken, and too large a number is told apart from bad syntax.
TEST(ConfigTXTTest, BadPortRejectsTheWholeFile) {
  struct Case {
    const char* value;
    const char* error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", "parsing \"\": invalid syntax"},
           {"80a", "parsing \"80a\": invalid syntax"},
           {"8 0", "parsing \"8 0\": invalid syntax"},
           {"+-8", "parsing \"+-8\": invalid syntax"},
           {"1_000", "parsing \"1_000\": invalid syntax"},
           {"99999999999", "parsing \"99999999999\": value out of range"},
       }) {
    auto cfg = ParseTXT(std::string("company=Acme\nport=") + c.value + "\n");
    ASSERT_FALSE(cfg) << c.value;
    EXPECT_EQ(cfg.error().Text(), c.error);
  }
}

// Here the parser itself applies the fallback, and a host name that is set wins over the domain.
TEST(ConfigTXTTest, HostNameFallsBackToDomain) {
  EXPECT_EQ(ParseTXT("domain=erp.local\n")->host_name, "erp.local");
  EXPECT_EQ(ParseTXT("domain=erp.local\nhost_name=h\n")->host_name, "h");
}

// The lengths sit around 64 KiB, a common line buffer limit, with 1 MiB far beyond it. The port
// line after the image shows that parsing goes on past the long line.
TEST(ConfigTXTTest, LinesOfAnyLengthAreReadWhole) {
  for (size_t length : {size_t{64 * 1024 - 1}, size_t{64 * 1024}, size_t{1024 * 1024}}) {
    const std::string image(length, 'x');
    auto cfg = ParseTXT("company=Acme\nimage=" + image + "\nport=1\n");
    ASSERT_TRUE(cfg) << length;
    EXPECT_EQ(cfg->image, image) << length;
    EXPECT_EQ(cfg->port, 1) << length;
  }
}

}  // namespace
}  // namespace orvik::config

/*
 * Covers the rules a configuration must meet and the values supplied for it. Config::Validate
 * checks a whole record and stops at the first broken rule, while the single validators judge one
 * typed answer each with the same messages. The rest pins down the generated passwords and the
 * lookup from an app name to its repository.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "config/app_repos.h"
#include "config/config.h"
#include "config/password.h"
#include "config/settings.h"
#include "config/validation.h"
#include "platform/env.h"

namespace orvik::config {
namespace {

// A record that passes every rule, so that a case fails only for what it changes. Host name, apps
// and database passwords stay empty, which Validate accepts.
Config Valid() {
  return Config{.company = "Acme",
                .port = 8123,
                .environment = "local",
                .admin_password = "abcd",
                .image = "img",
                .version = "1.0.0"};
}

// Success maps to "", so valid and failing cases share one comparison.
std::string ErrorText(const Status& st) { return st ? "" : st.error().Text(); }

TEST(ConfigValidateTest, FirstBrokenRuleWins) {
  // The lambdas capture nothing, which lets them convert to the plain function pointer in change.
  struct Case {
    const char* name;
    void (*change)(Config&);
    const char* error;
  };
  // The cases that break two fields fix the order of the rules: company before port, port before
  // environment. Password length counts bytes, so "éé" with two bytes per letter in UTF-8 reaches
  // the minimum of 4.
  const Case cases[] = {
      {"valid", [](Config&) {}, ""},
      {"blank company before bad port",
       [](Config& c) {
         c.company = " \t";
         c.port = 0;
       },
       "company name cannot be empty"},
      {"port 0", [](Config& c) { c.port = 0; }, "port out of range"},
      {"port 1", [](Config& c) { c.port = 1; }, ""},
      {"port 65535", [](Config& c) { c.port = 65535; }, ""},
      {"port 65536", [](Config& c) { c.port = 65536; }, "port out of range"},
      {"port -1 before bad environment",
       [](Config& c) {
         c.port = -1;
         c.environment = "x";
       },
       "port out of range"},
      {"capital environment", [](Config& c) { c.environment = "Production"; }, ""},
      {"empty environment", [](Config& c) { c.environment = ""; }, ""},
      {"dev is for compose only", [](Config& c) { c.environment = "dev"; }, "invalid environment"},
      {"no admin password", [](Config& c) { c.admin_password = ""; },
       "admin password cannot be empty"},
      {"three bytes", [](Config& c) { c.admin_password = "abc"; },
       "admin password must be at least 4 characters"},
      {"two two-byte letters count as four", [](Config& c) { c.admin_password = "éé"; }, ""},
      {"blank image", [](Config& c) { c.image = "  "; }, "docker image cannot be empty"},
      {"blank version", [](Config& c) { c.version = "\n"; }, "docker version cannot be empty"},
  };
  for (const Case& c : cases) {
    // A fresh record each time, so one case's change does not leak into the next.
    Config cfg = Valid();
    c.change(cfg);
    EXPECT_EQ(ErrorText(cfg.Validate()), c.error) << c.name;
  }
}

TEST(ConfigValidateTest, WizardValidators) {
  EXPECT_EQ(ErrorText(ValidateCompany(" x ")), "");
  EXPECT_EQ(ErrorText(ValidateCompany(" ")), "company name cannot be empty");
  // A plus sign and leading zeros are fine; "08123" is decimal 8123, not octal.
  for (const char* ok : {"1", "65535", "+80", "08123"})
    EXPECT_EQ(ErrorText(ValidatePort(ok)), "") << ok;
  // Blanks are not trimmed, so " 80" is not a number.
  for (const char* bad : {" 80", "80 ", "8o", "", "0x50"}) {
    EXPECT_EQ(ErrorText(ValidatePort(bad)), "port must be a number") << bad;
  }
  // These are numbers, so they fail on range; that holds even for 99999999999, which is too large
  // for a 32-bit integer.
  for (const char* bad : {"0", "65536", "-1", "99999999999"}) {
    EXPECT_EQ(ErrorText(ValidatePort(bad)), "port out of range") << bad;
  }
  // Four spaces pass: unlike the company and image, a password is not treated as blank.
  EXPECT_EQ(ErrorText(ValidateAdminPassword("    ")), "");
  EXPECT_EQ(ErrorText(ValidateAdminPassword("")), "admin password cannot be empty");
  EXPECT_EQ(ErrorText(ValidateAdminPassword("abc")),
            "admin password must be at least 4 characters");
  EXPECT_EQ(ErrorText(ValidateDockerImage(" ")), "docker image cannot be empty");
  EXPECT_EQ(ErrorText(ValidateDockerVersion("")), "docker version cannot be empty");
  EXPECT_EQ(ErrorText(ValidateEnvironment("STAGING")), "");
  EXPECT_EQ(ErrorText(ValidateEnvironment("prod")), "invalid environment");
}

// Eight bytes give sixteen digits, with the high half of a byte first: 0x01 becomes "01", not
// "10". The injected source makes the result predictable.
TEST(ConfigPasswordTest, SixteenHexDigitsHighNibbleFirst) {
  std::string pw = GenerateRandomPasswordFrom([](unsigned char* buf, size_t n) {
    const unsigned char bytes[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    EXPECT_EQ(n, sizeof bytes);
    std::memcpy(buf, bytes, n);
    return true;
  });
  EXPECT_EQ(pw, "0123456789abcdef");
  std::set<std::string> seen;
  // Twenty draws of 64 random bits practically never collide, so a repeat means the source is not
  // random.
  for (int i = 0; i < 20; ++i) {
    std::string p = GenerateRandomPassword();
    EXPECT_EQ(p.size(), 16u);
    EXPECT_EQ(p.find_first_not_of("0123456789abcdef"), std::string::npos) << p;
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 20u);
}

// A source that returns false gives a usable password, not an error or an empty string, so callers
// have no failure to handle.
TEST(ConfigPasswordTest, FailingSourceGivesTheFallback) {
  EXPECT_EQ(GenerateRandomPasswordFrom([](unsigned char*, size_t) { return false; }),
            config::settings::FallbackPassword());
}

// Matching ignores case, but the URL is in lower case whatever was typed. A name with no known
// repository gives "", which callers must check before using it.
TEST(ConfigAppReposTest, KnownNamesInAnyCase) {
  std::string host = config::settings::GitHubHost();
  EXPECT_EQ(GetStandardAppRepo("hrms"), "https://" + host + "/frappe/hrms.git");
  EXPECT_EQ(GetStandardAppRepo("Payments"), "https://" + host + "/frappe/payments.git");
  EXPECT_EQ(GetStandardAppRepo("CRM"), "https://" + host + "/frappe/crm.git");
  EXPECT_EQ(GetStandardAppRepo("slides"), "https://" + host + "/frappe/slides.git");
  EXPECT_EQ(GetStandardAppRepo("erpnext"), "");
  EXPECT_EQ(GetStandardAppRepo(""), "");
}

}  // namespace
}  // namespace orvik::config

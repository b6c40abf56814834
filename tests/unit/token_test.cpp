#include "apps/token.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>

#include "platform/fs.h"
#include "support/scoped_env.h"
#include "support/temp_project.h"

namespace orvik::apps {
namespace {

using fakes::EnvScope;

const EnvScope::Values kNoNames = {{"COMPUTERNAME", std::nullopt},
                                   {"USERNAME", std::nullopt},
                                   {"HOSTNAME", std::nullopt},
                                   {"USER", std::nullopt},
                                   {"ORVIK_TOKEN_KEY", std::nullopt}};

TEST(TokenKeyTest, ComesFromMachineAndUserNamesThenTheSetting) {
  struct Case {
    EnvScope::Values env;
    std::string key;
  };
  const Case cases[] = {
      {{{"COMPUTERNAME", "PC"}, {"USERNAME", "alice"}, {"HOSTNAME", "box"}, {"USER", "bob"}},
       "PCalice"},
      {{{"USERNAME", "alice"}, {"HOSTNAME", "box"}}, "alice"},
      {{{"COMPUTERNAME", ""}, {"USERNAME", ""}, {"HOSTNAME", "box"}, {"USER", "bob"}}, "boxbob"},
      {{{"HOSTNAME", "box"}}, "box"},
      {{}, "lumen-harbor-reserve-cipher-7351"},
      {{{"ORVIK_TOKEN_KEY", "site-wide-key"}}, "site-wide-key"},
  };
  for (const Case& c : cases) {
    EnvScope clear(kNoNames);
    EnvScope env(c.env);
    EXPECT_EQ(GetEncryptionKey(), c.key);
  }
}

TEST(TokenScrambleTest, KnownVectorsAndRoundTrip) {
  // 'a'^'l' = 0x0d, 'b'^'u' = 0x17: lower-case hex, high nibble first, no separators.
  EXPECT_EQ(EncryptToken("ab", "lumen-harbor-reserve-cipher-7351"), "0d17");
  // The key repeats; bytes above 0x7f are plain bytes.
  EXPECT_EQ(EncryptToken("abc\xff", "k"), "0a090894");
  EXPECT_EQ(EncryptToken("", "k"), "");

  const std::string token = "ghp_16C7e42F292c6912E7710c838347Ae178B4a";
  std::string hex = EncryptToken(token, "PCalice");
  EXPECT_EQ(hex.size(), 2 * token.size());
  EXPECT_EQ(DecryptToken(hex, "PCalice"), token);
  EXPECT_EQ(DecryptToken("0A090894", "k"), "abc\xff");
  EXPECT_FALSE(DecryptToken("0a0", "k"));
  EXPECT_FALSE(DecryptToken("zz", "k"));
}

// The temporary folder is HOME; the key comes from the host name "box" and the user "alice".
class TokenFileTest : public support::TempProject {
 protected:
  void SetUp() override {
    env_.Apply({{"HOME", root_},
                {"COMPUTERNAME", std::nullopt},
                {"USERNAME", std::nullopt},
                {"HOSTNAME", "box"},
                {"USER", "alice"}});
  }
  std::string TokenFile() const { return root_ + "/.orvik_github_token"; }
};

TEST_F(TokenFileTest, SaveWritesOwnerOnlyHexAndLoadReadsItBack) {
  ASSERT_EQ(GetTokenFilePath(), TokenFile());
  ASSERT_TRUE(fs::WriteFile(TokenFile(), "old", 0644));  // left wide open by something else
  ASSERT_TRUE(SaveEncryptedToken("ghp_secret"));
  auto content = fs::ReadFile(TokenFile());
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, EncryptToken("ghp_secret", "boxalice"));
  struct stat st {};
  ASSERT_EQ(::stat(TokenFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(LoadDecryptedToken(), "ghp_secret");
}

TEST_F(TokenFileTest, LoadToleratesSurroundingSpaceAndTreatsBadFilesAsNoToken) {
  // Surrounding white space (a file edited by hand) does not matter.
  ASSERT_TRUE(fs::WriteFile(TokenFile(), "  " + EncryptToken("ghp_x", "boxalice") + "\n", 0600));
  EXPECT_EQ(LoadDecryptedToken(), "ghp_x");

  for (const char* bad : {"not hex", "abc", ""}) {
    ASSERT_TRUE(fs::WriteFile(TokenFile(), bad, 0600));
    EXPECT_EQ(LoadDecryptedToken(), "") << bad;
  }
  ASSERT_TRUE(fs::Remove(TokenFile()));
  EXPECT_EQ(LoadDecryptedToken(), "");

  // Another user's key does not fail: it just gives a different text.
  ASSERT_TRUE(fs::WriteFile(TokenFile(), EncryptToken("ghp_x", "otheruser"), 0600));
  EXPECT_NE(LoadDecryptedToken(), "ghp_x");
}

TEST(TokenPathTest, NoPathWithoutAHome) {
  EnvScope env({{"HOME", std::nullopt}});
  EXPECT_EQ(GetTokenFilePath(), "");
}

TEST(RedactTokenTest, HidesTheTokenAndURLPasswords) {
  struct Case {
    std::string text;
    std::string token;
    std::string redacted;
  };
  const Case cases[] = {
      {"fatal: unable to access 'https://oauth2:ghp_x1@github.com/org/app.git/': The requested "
       "URL returned error: 403",
       "ghp_x1",
       "fatal: unable to access 'https://oauth2:***@github.com/org/app.git/': The requested URL "
       "returned error: 403"},
      {"token ghp_x1 and again ghp_x1.", "ghp_x1", "token *** and again ***."},
      // A password written into a configured URL is hidden even when it is not our token.
      {"Checking https://bob:hunter2@example.com/r.git and http://u:p@h:8080/x", "",
       "Checking https://bob:***@example.com/r.git and http://u:***@h:8080/x"},
      {"git@github.com:org/app.git ssh://git@github.com/org/app https://github.com/org/app", "t0k",
       "git@github.com:org/app.git ssh://git@github.com/org/app https://github.com/org/app"},
      {"remote: https://ghp_x1@github.com/org/app", "ghp_x1",
       "remote: https://***@github.com/org/app"},
      {"a://b c:// @", "", "a://b c:// @"},
  };
  for (const Case& c : cases) EXPECT_EQ(RedactToken(c.text, c.token), c.redacted) << c.text;
}

}  // namespace
}  // namespace orvik::apps

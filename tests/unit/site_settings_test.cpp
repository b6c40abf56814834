/*
 * Tests changes to the admin password, host name and developer mode, plus tilde expansion, with
 * fake docker commands but real configuration files. Most tests make a change, then compare the
 * recorded bench lines with what was saved on disk. For ResetPassword they also fix an order: a
 * configuration that cannot be saved is refused before bench runs, and the files are put in place
 * after bench has succeeded. A failure at that last step must leave the old files intact and tell
 * the user the new password.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/registry.h"
#include "platform/fs.h"
#include "site/settings.h"
#include "site/ssh_key.h"
#include "store/project_files.h"
#include "support/fake_deps.h"
#include "support/temp_project.h"

namespace orvik::site {
namespace {

namespace stdfs = std::filesystem;
using fakes::FakeRunner;
using Lines = std::vector<std::string>;

// A saved project in a temporary folder that is also HOME and the configuration home; no bench
// on PATH and no run mode unless a test sets one in fake_.modes.
class SettingsTest : public support::TempProject {
 protected:
  void SetUp() override {
    env_.Set("PATH", MakeDir("bin"));
    env_.Set("HOME", root_);
    env_.Set("XDG_CONFIG_HOME", Path("config"));
    SaveProject("acme", config::Config{.company = "Acme", .host_name = "http://old", .port = 8123});
  }
  // Loads from disk on each call, so checks see what was really written.
  config::Config Saved() const { return config::LoadConfig(project_).value(); }

  const std::string project_ = Path("acme");
  fakes::FakeDeps fake_;
  FakeRunner& runner_ = fake_.runner;
  std::ostringstream& out_ = fake_.console.Out();
};

TEST_F(SettingsTest, DryRunMasksEveryPasswordTheSameWayAndStillSavesIt) {
  fake_.modes.dry_run = true;
  for (std::string password : {"abcd", "a much longer password with blanks"}) {
    // Without this, the masked line of the first password would satisfy the search in the second
    // round.
    out_.str("");
    ASSERT_TRUE(ResetPassword(fake_.Deps(project_), password));
    EXPECT_NE(out_.str().find("\n[Dry-Run] docker compose exec -T backend bench --site frontend "
                              "set-admin-password ********\n"),
              std::string::npos)
        << out_.str();
    // Both passwords give the same eight stars, so not even the length shows.
    EXPECT_EQ(out_.str().find(password), std::string::npos);
    EXPECT_EQ(Saved().admin_password, password);
  }
  // Nothing was run, although the new password was saved each time.
  EXPECT_TRUE(runner_.Lines().empty());
}

TEST_F(SettingsTest, PasswordIsTakenAsTypedAndCheckedByBytes) {
  // Three bytes with the blank, one short of the minimum.
  EXPECT_EQ(ResetPassword(fake_.Deps(project_), std::string("ab ")).error().Text(),
            "password must be at least 4 characters");
  // Two letters of two bytes each are four bytes.
  ASSERT_TRUE(ResetPassword(fake_.Deps(project_), std::string(" é\xc3\xa9")));
  EXPECT_EQ(Saved().admin_password, " é\xc3\xa9");
  // Two spaces stand before the letters: one joins the arguments, the other is the password's own
  // leading blank, which is not trimmed.
  EXPECT_EQ(runner_.Lines(),
            Lines{"docker compose exec -T backend bench --site frontend set-admin-password  éé"});
}

// Temporary files of a save sit beside the files they replace: none may stay behind.
Lines Leftovers(const std::string& dir) {
  Lines found;
  // Direct entries only; subfolders are not searched.
  for (const auto& entry : stdfs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.find(".tmp") != std::string::npos) found.push_back(name);
  }
  return found;
}

TEST_F(SettingsTest, ResetPasswordThatCannotBeSavedDoesNotTouchTheSite) {
  // A hand-written value the YAML form cannot hold: the save would fail after bench.
  ASSERT_TRUE(
      fs::WriteFile(project_ + "/orvik-config.txt", "company=bad \xff byte\nport=8123\n", 0600));
  // With the YAML gone, the text file just written is the configuration that gets loaded.
  stdfs::remove(project_ + "/orvik-config.yaml");
  Status st = ResetPassword(fake_.Deps(project_), std::string("new-secret"));
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("failed to save updated config: "))
      << st.error().Text();
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(runner_.Lines().empty()) << runner_.Lines().front();
  EXPECT_EQ(*fs::ReadFile(project_ + "/orvik-config.txt"), "company=bad \xff byte\nport=8123\n");
  // The site still has its old password, so there is no new one to tell the user.
  EXPECT_EQ(fake_.console.Errors(), "");
  EXPECT_EQ(Leftovers(project_), Lines{});
}

TEST_F(SettingsTest, ResetPasswordKeepsTheFilesAPairWhenPuttingThemInPlaceFails) {
  const std::string before = *fs::ReadFile(project_ + "/orvik-config.yaml");
  // Each file in turn becomes a folder while bench runs, so the rename over it fails.
  for (const char* blocked : {"orvik-config.yaml", "compose.yml"}) {
    SCOPED_TRACE(blocked);
    const std::string path = project_ + "/" + blocked;
    const std::string kept = *fs::ReadFile(path);
    runner_.Clear();
    runner_.Respond("docker compose exec -T backend bench --site frontend set-admin-password",
                    FakeRunner::Effect([&](const Command&) {
                      // The original moves aside so that it can be put back for the next round.
                      stdfs::rename(path, path + ".aside");
                      // A file cannot be renamed over a folder, so the save fails only after bench
                      // has changed the site.
                      stdfs::create_directories(path + "/blocker");
                    }),
                    1);
    // Drops the previous round's message, which would break the check that the password appears
    // once.
    fake_.console.Err().str("");
    Status st = ResetPassword(fake_.Deps(project_), std::string("site-has-this-now"));
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().Text().starts_with("failed to save updated config: "))
        << st.error().Text();
    EXPECT_EQ(runner_.Lines().size(), 1u);
    // The site's password is now the new one: it is told once, on standard error.
    std::string text = fake_.console.Errors();
    ASSERT_NE(text.find("site-has-this-now"), std::string::npos) << text;
    // The first and last match being the same means exactly one occurrence.
    EXPECT_EQ(text.find("site-has-this-now"), text.rfind("site-has-this-now")) << text;
    EXPECT_EQ(out_.str().find("site-has-this-now"), std::string::npos);
    // The folder has to go first, or the original could not be renamed back.
    stdfs::remove_all(path);
    stdfs::rename(path + ".aside", path);
    EXPECT_EQ(*fs::ReadFile(path), kept);
    // Matters most when compose.yml is the blocked file: the YAML must not stay updated beside an
    // old compose.yml.
    EXPECT_EQ(*fs::ReadFile(project_ + "/orvik-config.yaml"), before);
    EXPECT_EQ(Leftovers(project_), Lines{});
  }
}

TEST_F(SettingsTest, HostNameGoesToTheFirstRegistryEntryOfExactlyThisName) {
  config::Registry seed;
  for (const char* path : {"/p/Acme", "/p/first", "/p/second"}) {
    // Gives the names Acme, acme and acme: one that differs only in case, then a duplicate.
    seed.projects.push_back({.name = fs::Base(path) == "Acme" ? "Acme" : "acme",
                             .path = path,
                             .host_name = "http://h"});
  }
  ASSERT_TRUE(config::SaveRegistry(seed));
  // Blanks around the host name are trimmed, unlike those of a password.
  ASSERT_TRUE(SetHostname(fake_.Deps(project_), "\thttps://new.test \n"));
  EXPECT_EQ(Saved().host_name, "https://new.test");
  config::Registry got = config::LoadRegistry().value();
  ASSERT_EQ(got.projects.size(), 3u);
  // Names are compared with case, so Acme is passed over; of the two acme entries only the first
  // changes.
  EXPECT_EQ(got.projects[0].host_name, "http://h");
  EXPECT_EQ(got.projects[1].host_name, "https://new.test");
  EXPECT_EQ(got.projects[2].host_name, "http://h");
  EXPECT_EQ(runner_.Lines(),
            (Lines{"docker compose exec -T backend bench --site frontend set-config host_name "
                   "https://new.test",
                   "docker ps --filter label=com.docker.compose.project=acme --format "
                   "{{.Label \"com.docker.compose.service\"}} {{.ID}}"}));
}

TEST_F(SettingsTest, DevModeAcceptsOnlyTheExactWords) {
  struct Case {
    // No argument means on. Anything else must match exactly: \"ON\", \" on\" and \"1\" are
    // refused, with no trimming or case folding.
    std::optional<std::string> arg;
    std::string result;  // the value given to bench, or the error
  } cases[] = {
      {std::nullopt, "1"},
      {"on", "1"},
      {"off", "0"},
      {"ON", "invalid argument: \"ON\" (expected \"on\" or \"off\")"},
      {" on", "invalid argument: \" on\" (expected \"on\" or \"off\")"},
      {"1", "invalid argument: \"1\" (expected \"on\" or \"off\")"},
      {"o\nff", "invalid argument: \"o\\nff\" (expected \"on\" or \"off\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg.value_or("(none)"));
    runner_.Clear();
    Status st = SetDevMode(fake_.Deps(project_), c.arg);
    // A result of one character is the value for bench; longer ones are error texts, so the length
    // picks the branch.
    if (c.result.size() == 1) {
      ASSERT_TRUE(st);
      EXPECT_EQ(runner_.Lines(), Lines{"docker compose exec -T backend bench set-config -gp "
                                       "developer_mode " +
                                       c.result});
    } else {
      // The argument is quoted with escapes: the real line break in the last case shows as a
      // backslash and n, which keeps the error on one line.
      EXPECT_EQ(st.error().Text(), c.result);
      EXPECT_TRUE(runner_.Lines().empty());
    }
  }
}

// The tilde counts when it stands alone or before a slash or backslash. \"~/\" loses its slash,
// \"~\\keys\" gets a forward one, and \"~root\" stays because it names another user's home.
TEST_F(SettingsTest, ExpandTildeOnlyTouchesALeadingTildeOfTheUser) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"~", root_},
      {"~/.ssh", root_ + "/.ssh"},
      {"~\\keys", root_ + "/keys"},
      {"~/", root_},
      {"~root/.ssh", "~root/.ssh"},
      {"/etc/~", "/etc/~"},
      {"a/~/b", "a/~/b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandTilde(c.in), c.out) << c.in;
  // With no HOME there is nothing to put in, so the path comes back unchanged.
  env_.Unset("HOME");
  EXPECT_EQ(ExpandTilde("~/.ssh"), "~/.ssh");
}

}  // namespace
}  // namespace orvik::site

// Files we write where a link or a missing home folder could send them somewhere else: saves
// through a linked file reach its target, markers and locks never follow a dangling link, and the
// per-user files are never put into the current folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/token.h"
#include "config/registry.h"
#include "config/ssh_key.h"
#include "platform/fs.h"
#include "platform/time.h"
#include "provision_test_support.h"
#include "support/scoped_env.h"
#include "support/temp_project.h"

namespace orvik {
namespace {

namespace stdfs = std::filesystem;
using fakes::ScopedEnv;

class FileLinksTest : public support::TempProject {
 protected:
  void SetUp() override {
    MakeDir("project");
    MakeDir("shared/deeper");
  }

  static bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  static unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

TEST_F(FileLinksTest, AtomicSaveThroughALinkReplacesTheTargetAndKeepsTheLink) {
  struct Case {
    const char* name;
    std::string link_target;  // as written into the link
    std::string real;         // the file that must receive the bytes
  } cases[] = {
      {"relative", "../shared/relative.yaml", root_ + "/shared/relative.yaml"},
      {"absolute", root_ + "/shared/absolute.yaml", root_ + "/shared/absolute.yaml"},
      // A link to a link: the save goes to the end of the chain.
      {"chain", "../shared/hop.yaml", root_ + "/shared/deeper/end.yaml"},
  };
  ASSERT_EQ(::symlink("deeper/end.yaml", (root_ + "/shared/hop.yaml").c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string link = root_ + "/project/" + c.name + ".yaml";
    ASSERT_TRUE(fs::WriteFile(c.real, "old", 0644));
    ASSERT_EQ(::symlink(c.link_target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(fs::WriteFileAtomic(link, "new", 0600));
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(fs::ReadFile(c.real).value_or("<missing>"), "new");
    EXPECT_EQ(Mode(c.real), 0600u);
    // No temporary file is left in either folder.
    for (const auto& dir : {fs::Dir(link), fs::Dir(c.real)}) {
      for (const auto& e : stdfs::directory_iterator(dir)) {
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
      }
    }
  }

  // A loop of links is an error, not a hang.
  std::string loop = root_ + "/project/loop.yaml";
  ASSERT_EQ(::symlink("loop.yaml", loop.c_str()), 0);
  auto st = fs::WriteFileAtomic(loop, "x", 0600);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Code(), ELOOP) << st.error().Text();
}

TEST_F(FileLinksTest, LinkedRegistryStaysLinked) {
  ScopedEnv home("HOME", root_.c_str());
  ScopedEnv xdg("XDG_CONFIG_HOME", (root_ + "/config").c_str());
  std::string folder = root_ + "/config/orvik-manager";
  ASSERT_TRUE(fs::MkdirAll(folder, 0755));
  ASSERT_TRUE(fs::WriteFile(root_ + "/shared/projects.json", R"({"projects": []})", 0644));
  ASSERT_EQ(::symlink("../../shared/projects.json", (folder + "/projects.json").c_str()), 0);
  config::Registry registry;
  ASSERT_TRUE(registry.RegisterProject("acme", "/p", "h", "", 8000, {}, Timestamp{}));
  EXPECT_TRUE(IsLink(folder + "/projects.json"));
  EXPECT_NE(fs::ReadFile(root_ + "/shared/projects.json")->find("\"acme\""), std::string::npos);
}

TEST_F(FileLinksTest, RegistryLockIsNeverCreatedThroughADanglingLink) {
  ScopedEnv home("HOME", root_.c_str());
  ScopedEnv xdg("XDG_CONFIG_HOME", (root_ + "/config").c_str());
  std::string folder = root_ + "/config/orvik-manager";
  ASSERT_TRUE(fs::MkdirAll(folder, 0755));
  std::string victim = root_ + "/shared/victim";
  ASSERT_EQ(::symlink(victim.c_str(), (folder + "/projects.json.lock").c_str()), 0);
  config::Registry registry;
  (void)registry.RegisterProject("acme", "/p", "h", "", 8000, {}, Timestamp{});
  EXPECT_FALSE(fs::Exists(victim));
}

// Without HOME, neither per-user file may land in the current folder, which is often a
// repository: saving fails with a clear error and reading finds nothing there.
TEST_F(FileLinksTest, PerUserFilesNeedAHomeFolder) {
  std::string old_wd = fs::Getwd().value();
  ASSERT_EQ(::chdir((root_ + "/project").c_str()), 0);
  ScopedEnv home("HOME", nullptr);
  std::string planted_token = apps::EncryptToken("ghp_planted", apps::GetEncryptionKey());
  ASSERT_TRUE(fs::WriteFile(apps::kTokenFileName, planted_token, 0600));
  ASSERT_TRUE(fs::WriteFile(config::kSSHKeyPathFile, "/planted/key", 0600));

  auto token = apps::SaveEncryptedToken("ghp_secret");
  std::string token_read = apps::LoadDecryptedToken();
  auto key = config::SaveSSHKeyPath("/keys/id_ed25519");
  std::string key_read = config::GetSSHKeyPath();
  std::string token_file = fs::ReadFile(apps::kTokenFileName).value_or("");
  std::string key_file = fs::ReadFile(config::kSSHKeyPathFile).value_or("");
  ASSERT_EQ(::chdir(old_wd.c_str()), 0);

  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().Text(), "cannot locate the github token file: $HOME is not defined");
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().Text(), "cannot locate the ssh key path file: $HOME is not defined");
  EXPECT_EQ(token_read, "");
  EXPECT_EQ(key_read, "");
  EXPECT_EQ(token_file, planted_token);
  EXPECT_EQ(key_file, "/planted/key");
}

}  // namespace

namespace provision::testing {
namespace {

class SiteMarkerTest : public ProjectFixture {};

TEST_F(SiteMarkerTest, IsNeverCreatedThroughADanglingLink) {
  AddTool("docker");
  WriteProject({});
  runner_->Respond("docker compose exec -T backend python -c", fakes::FakeRunner::Output("15\n"));
  runner_->Respond("docker compose exec -T backend test -f", fakes::FakeRunner::Exit(1));
  std::string victim = (root_ / "victim").string();
  ASSERT_EQ(::symlink(victim.c_str(), (root_ / "project" / ".site-initialized").c_str()), 0);
  auto status = Provision();
  EXPECT_FALSE(stdfs::exists(victim));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Code(), ELOOP) << status.error().Text();
}

}  // namespace
}  // namespace provision::testing
}  // namespace orvik

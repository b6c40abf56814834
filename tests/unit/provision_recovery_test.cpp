// What a real stack showed the fakes had hidden: a ping that succeeds while refusing the
// password, passwords left empty in a hand-written configuration, volumes shared with a project
// in a folder of the same name, and the development layout's apps folder.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/project.h"
#include "config/registry.h"
#include "platform/fs.h"
#include "provision_test_support.h"
#include "store/project_files.h"

namespace orvik::provision::testing {
namespace {

using fakes::FakeRunner;

const std::string kExec = "docker compose exec -T backend ";
const std::string kPing = "docker compose exec -T -e MYSQL_PWD backend mariadb-admin ping";
const std::string kDenied =
    "mariadb-admin: connect to server at 'mariadb' failed\n"
    "error: 'Access denied for user 'root'@'172.18.0.5''\n";

class RecoveryTest : public ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    AddTool("docker");
    runner_->Respond(kExec + "test -f", FakeRunner::Exit(1));
  }
  bool Ran(const std::string& line) const {
    auto lines = runner_->Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string Here() const { return *fs::Abs(Dir()); }
};

TEST_F(RecoveryTest, ADenialIsADenialWhateverThePingStatus) {
  WriteProject({});
  // The real clients exit 0 when the server is up but refuses the password.
  runner_->Respond(kPing, FakeRunner::Output("", kDenied), 1);
  ASSERT_TRUE(Provision(DryRun::kNo, "y\n"));
  EXPECT_NE(out_.str().find("Database root access denied."), std::string::npos) << out_.str();
  EXPECT_TRUE(Ran("docker compose down -v"));
}

TEST_F(RecoveryTest, ADenialIsNeverTakenForReadyAfterTheVolumesWereRecreated) {
  WriteProject({});
  runner_->Respond(kPing, FakeRunner::Output("", kDenied), 2);
  ASSERT_TRUE(Provision(DryRun::kNo, "y\n"));
  auto lines = runner_->Lines();
  // Denied (asks), denied again in the second wait (not ready), then ready.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.starts_with(kPing); }),
            3);
}

TEST_F(RecoveryTest, EmptyPasswordsAreTheSameInTheComposeFileAndForTheSite) {
  ASSERT_TRUE(fs::WriteFile(Dir() + "/orvik-config.yaml",
                            "company: Acme\nport: 8080\nenvironment: production\n"
                            "db_root_password: \"\"\ndb_password: \"\"\nadmin_password: \"\"\n",
                            0600));
  ASSERT_TRUE(Provision());
  auto compose = fs::ReadFile(Dir() + "/compose.yml");
  ASSERT_TRUE(compose);
  EXPECT_NE(compose->find("- MARIADB_ROOT_PASSWORD=tulip\n"), std::string::npos) << *compose;
  EXPECT_NE(compose->find("- MYSQL_ROOT_PASSWORD=tulip\n"), std::string::npos);
  ASSERT_TRUE(Ran(kPing + " -h mariadb -u root"));
  for (const Command& command : runner_->Commands()) {
    if (command.Line().starts_with(kPing)) {
      EXPECT_EQ(command.env, std::vector<std::string>{"MYSQL_PWD=tulip"});
    }
  }
  EXPECT_TRUE(Ran(kExec + "bench new-site frontend --db-root-password tulip --db-password tulip "
                          "--admin-password tulip --mariadb-user-host-login-scope % --force"));
}

TEST_F(RecoveryTest, VolumesOfAnotherFolderOfTheSameNameAreNeverRemoved) {
  struct Case {
    const char* name;
    std::string labels;     // what docker inspect prints for the stack's containers
    bool other_registered;  // the registry holds a project of the same name elsewhere
    bool removed;
  };
  const std::string other = (root_ / "elsewhere" / "project").string();
  std::filesystem::create_directories(other);
  const Case cases[] = {
      {"containers of this folder", Here() + "\n" + Here() + "\n", false, true},
      {"a container of another folder", Here() + "\n" + other + "\n", false, false},
      {"another registered folder, stack down", "", true, false},
  };
  for (const auto& c : cases) {
    ResetRunner();
    runner_->Respond(kExec + "test -f", FakeRunner::Exit(1));
    runner_->Respond(kPing, FakeRunner::Exit(1, "", kDenied), 1);
    runner_->Respond("docker compose ps -a -q",
                     FakeRunner::Output(c.labels.empty() ? "" : "aaa\nbbb\n"));
    runner_->Respond("docker inspect", FakeRunner::Output(c.labels));
    std::filesystem::remove(root_ / "project" / ".site-initialized");
    std::filesystem::remove_all(root_ / "home");
    std::filesystem::create_directories(root_ / "home");
    out_.str("");
    if (c.other_registered) {
      config::Registry registry;
      ASSERT_TRUE(registry.RegisterProject("project", other, "", "", 8080, {}, {}));
    }
    WriteProject({});
    auto status = Provision(DryRun::kNo, "y\n");
    EXPECT_EQ(Ran("docker compose down -v"), c.removed) << c.name;
    if (c.removed) {
      EXPECT_TRUE(status) << c.name;
      continue;
    }
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error().Text(),
              "provisioning aborted: refusing to remove the stack's volumes: they may belong to "
              "the project in " +
                  other +
                  ", whose folder has the same name (Compose names the "
                  "volumes after it); nothing was removed")
        << c.name;
  }
}

TEST(ComposeProjectNameTest, FollowsComposeRules) {
  EXPECT_EQ(config::ComposeProjectName("/srv/Shop"), "shop");
  EXPECT_EQ(config::ComposeProjectName("/srv/my shop.v2"), "myshopv2");
  EXPECT_EQ(config::ComposeProjectName("/srv/_x-Y_1"), "x-y_1");
}

TEST_F(RecoveryTest, DevelopmentLayoutGetsAnAppsFolderTheImageUserOwns) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  for (bool existed : {false, true}) {
    std::filesystem::remove_all(root_ / "project" / "apps");
    if (existed) std::filesystem::create_directories(root_ / "project" / "apps");
    config::Config cfg{.company = "Acme",
                       .port = 8080,
                       .environment = "local",
                       .db_root_password = "r",
                       .db_password = "d",
                       .admin_password = "a"};
    ASSERT_TRUE(store::SaveConfig(Dir(), cfg));
    ResetRunner();
    ASSERT_TRUE(Provision());
    struct stat st {};
    ASSERT_EQ(::stat((root_ / "project" / "apps").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, 1000u) << "existed: " << existed;
    EXPECT_EQ(st.st_gid, 1000u) << "existed: " << existed;
  }
  // The production layout keeps its apps in a volume: no folder on the host.
  std::filesystem::remove_all(root_ / "project" / "apps");
  WriteProject({});
  ResetRunner();
  ASSERT_TRUE(Provision());
  EXPECT_FALSE(ProjectHas("apps"));
}

}  // namespace
}  // namespace orvik::provision::testing

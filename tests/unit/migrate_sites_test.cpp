#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "migrate/sites.h"
#include "platform/fs.h"
#include "support/fake_runner.h"
#include "support/scoped_env.h"
#include "support/temp_project.h"

namespace orvik::migrate {
namespace {

using fakes::FakeRunner;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string kListExec =
    "docker compose exec -T backend python -c import os; print(','.join([f for f in "
    "os.listdir('sites') if os.path.isdir(os.path.join('sites', f))]))";
const std::string kListRun =
    "docker compose run --rm -T --entrypoint python backend -c import os; print(','.join([f for "
    "f in os.listdir('sites') if os.path.isdir(os.path.join('sites', f))]))";

class SitesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::MkdirAll(project_, 0755));
    ASSERT_TRUE(fs::MkdirAll(root_ + "/bin", 0755));
    std::string path = root_ + "/bin";  // no bench: the container forms are chosen
    env_.Set("PATH", path);
  }

  void Simulate() { route_ = routing::Route::kSimulation; }
  std::string Sites() const { return project_ + "/sites"; }
  void Dir(const std::string& relative) {
    ASSERT_TRUE(fs::MkdirAll(project_ + "/" + relative, 0755));
  }
  // A file with a modification time of `seconds` after the epoch.
  void File(const std::string& relative, time_t seconds) {
    std::string path = project_ + "/" + relative;
    ASSERT_TRUE(fs::MkdirAll(fs::Dir(path), 0755));
    ASSERT_TRUE(fs::WriteFile(path, "x", 0644));
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  bool IsLinkToFrontend(const std::string& path) const {
    std::error_code ec;
    return std::filesystem::is_symlink(path, ec) &&
           std::filesystem::read_symlink(path, ec) == "frontend";
  }

  support::TempDir temp_;
  const std::string root_ = temp_.path();
  const std::string project_ = root_ + "/proj";
  FakeRunner runner_;
  routing::Route route_ = routing::Route::kContainer;
  fakes::EnvScope env_;
};

TEST_F(SitesTest, LocalListingHasOnlyFoldersInNameOrder) {
  Dir("sites/zeta.local");
  Dir("sites/assets");
  Dir("sites/alpha");
  File("sites/common_site_config.json", 1);
  ASSERT_EQ(::symlink("alpha", (Sites() + "/old-alias").c_str()), 0);
  auto names = ListSitesDirs(runner_, project_, route_);
  ASSERT_TRUE(names) << names.error().Text();
  EXPECT_THAT(*names, ElementsAre("alpha", "assets", "zeta.local"));
  EXPECT_THAT(runner_.Lines(), IsEmpty());
}

TEST_F(SitesTest, LocalNewestBackupAndTies) {
  const std::string backups = "sites/old/private/backups/";
  File(backups + "20240101-old-database.sql.gz", 1000);
  File(backups + "20240102-old-database.sql.gz", 2000);
  File(backups + "20240103-old-database.sql.gz", 2000);  // same time: the first name stays
  File(backups + "20240104-old-files.tar", 9000);        // not a database backup
  Dir(backups + "99999999-old-database.sql.gz");         // a folder is no backup
  auto newest = FindLatestBackup(runner_, project_, route_, "old");
  ASSERT_TRUE(newest) << newest.error().Text();
  EXPECT_EQ(*newest, "sites/old/private/backups/20240102-old-database.sql.gz");

  Dir("sites/empty/private/backups");
  auto none = FindLatestBackup(runner_, project_, route_, "empty");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "no database backup found");

  auto missing = FindLatestBackup(runner_, project_, route_, "absent");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotExist()) << missing.error().Text();
}

TEST_F(SitesTest, ContainerListingParsesTheOutput) {
  runner_.Respond(kListExec, FakeRunner::Output(" assets, old.site ,,frontend,..,a/b\n"));
  auto names = ListSitesDirs(runner_, project_, route_);
  ASSERT_TRUE(names) << names.error().Text();
  EXPECT_THAT(*names, ElementsAre("assets", "old.site", "frontend"));
  EXPECT_THAT(runner_.Lines(), ElementsAre(kListExec));
  EXPECT_EQ(runner_.Commands()[0].dir, project_);

  FakeRunner stopped;
  stopped.Respond(kListExec, FakeRunner::Exit(1));
  stopped.Respond(kListRun, FakeRunner::Output("\n"));
  names = ListSitesDirs(stopped, project_, route_);
  ASSERT_TRUE(names) << names.error().Text();
  EXPECT_THAT(*names, IsEmpty());
  EXPECT_THAT(stopped.Lines(), ElementsAre(kListExec, kListRun));
}

TEST_F(SitesTest, ContainerFallbackFailuresCarryTheOutput) {
  runner_.Respond("docker compose exec", FakeRunner::Exit(1, "", "service not running\n"));
  runner_.Respond("docker compose run", FakeRunner::Exit(125, "", "no such image\n"));
  auto names = ListSitesDirs(runner_, project_, route_);
  ASSERT_FALSE(names);
  EXPECT_EQ(names.error().Text(),
            "failed to list sites in container: exit status 125 (output: no such image)");
  EXPECT_EQ(names.error().ExitCode(), 125);

  auto backup = FindLatestBackup(runner_, project_, route_, "old");
  ASSERT_FALSE(backup);
  EXPECT_EQ(backup.error().Text(),
            "failed to find backup in container: exit status 125 (output: no such image)");

  auto renamed = RenameSiteDir(runner_, project_, route_, "old", "frontend");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().Text(),
            "failed to rename site in container: exit status 125 (output: no such image)");
  EXPECT_EQ(runner_.Lines().back(),
            "docker compose run --rm -T --entrypoint mv backend sites/old sites/frontend");
}

TEST_F(SitesTest, ContainerBackupPassesTheSiteAsAnArgument) {
  // A quote in a folder name must not reach the Python code.
  const std::string site = "it's";
  runner_.Respond("docker compose exec -T backend python -c",
                  FakeRunner::Output("sites/it's/private/backups/x-database.sql.gz"));
  auto backup = FindLatestBackup(runner_, project_, route_, site);
  ASSERT_TRUE(backup) << backup.error().Text();
  EXPECT_EQ(*backup, "sites/it's/private/backups/x-database.sql.gz");
  const Command& command = runner_.Commands().at(0);
  ASSERT_EQ(command.args.size(), 8u);
  EXPECT_EQ(command.args[7], site);
  EXPECT_THAT(command.args[6], HasSubstr("glob.escape(sys.argv[1])"));
  EXPECT_THAT(command.args[6], ::testing::Not(HasSubstr(site)));

  FakeRunner empty;
  empty.Respond("docker compose exec -T backend python -c", FakeRunner::Output("  \n"));
  auto none = FindLatestBackup(empty, project_, route_, "old");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "no database backup found in container");
}

TEST_F(SitesTest, RenameOnTheHostAndInTheContainer) {
  Dir("sites/old/private");
  ASSERT_TRUE(RenameSiteDir(runner_, project_, route_, "old", "frontend"));
  EXPECT_TRUE(fs::IsDir(Sites() + "/frontend/private"));
  EXPECT_FALSE(fs::Exists(Sites() + "/old"));
  auto missing = RenameSiteDir(runner_, project_, route_, "old", "frontend");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotExist()) << missing.error().Text();
  EXPECT_THAT(runner_.Lines(), IsEmpty());

  std::filesystem::remove_all(Sites());
  runner_.Respond("docker compose exec -T backend mv", FakeRunner::Exit(1), 1);
  ASSERT_TRUE(RenameSiteDir(runner_, project_, route_, "frontend", "old"));
  EXPECT_THAT(runner_.Lines(),
              ElementsAre("docker compose exec -T backend mv sites/frontend sites/old",
                          "docker compose run --rm -T --entrypoint mv backend sites/frontend "
                          "sites/old"));
}

TEST_F(SitesTest, SimulationWithoutLocalSitesAsksTheContainerNothing) {
  Simulate();
  auto names = ListSitesDirs(runner_, project_, route_);
  ASSERT_TRUE(names);
  EXPECT_THAT(*names, IsEmpty());
  auto backup = FindLatestBackup(runner_, project_, route_, "old");
  ASSERT_TRUE(backup);
  EXPECT_EQ(*backup, "sites/old/private/backups/mock-database.sql.gz");
  EXPECT_TRUE(RenameSiteDir(runner_, project_, route_, "old", "frontend"));
  EXPECT_THAT(runner_.Lines(), IsEmpty());
}

TEST_F(SitesTest, AliasLinkComesAndGoesOnlyAsALinkToFrontend) {
  Dir("sites/frontend");
  CreateAliasLink(runner_, project_, route_, "old");
  EXPECT_TRUE(IsLinkToFrontend(Sites() + "/old"));
  RemoveAliasLink(runner_, project_, route_, "old");
  EXPECT_FALSE(fs::Exists(Sites() + "/old"));

  // Anything else under that name is left alone.
  ASSERT_EQ(::symlink("elsewhere", (Sites() + "/other-link").c_str()), 0);
  Dir("sites/real");
  RemoveAliasLink(runner_, project_, route_, "other-link");
  RemoveAliasLink(runner_, project_, route_, "real");
  EXPECT_TRUE(fs::Exists(Sites() + "/other-link"));
  EXPECT_TRUE(fs::IsDir(Sites() + "/real"));
  EXPECT_THAT(runner_.Lines(), IsEmpty());
}

TEST_F(SitesTest, AliasLinkInTheContainer) {
  CreateAliasLink(runner_, project_, route_, "old");
  RemoveAliasLink(runner_, project_, route_, "old");
  ASSERT_EQ(runner_.Commands().size(), 2u);
  EXPECT_EQ(runner_.Lines()[0], "docker compose exec -T backend ln -s -f frontend sites/old");
  const Command& remove = runner_.Commands()[1];
  EXPECT_EQ(remove.args.back(), "old");
  EXPECT_THAT(remove.Line(), HasSubstr("os.readlink(p) == 'frontend' and os.remove(p)"));
  EXPECT_FALSE(fs::Exists(Sites()));
}

}  // namespace
}  // namespace orvik::migrate

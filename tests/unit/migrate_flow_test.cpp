/*
 * Runs MigrateFrom on a temporary project and compares the commands, the console text and the
 * folders left behind. Commands go to a fake runner that records them and gives scripted answers,
 * while file operations on the host are real. A test first lays out the project with WriteConfig,
 * Dir or OldSite, scripts any answers it needs, and then calls Migrate. Whether BenchOnPath was
 * called decides the route: bench run directly with renames done in the file system, or everything
 * sent through "docker compose exec".
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/registry.h"
#include "migrate/migrate.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "store/project_files.h"
#include "support/fake_console.h"
#include "support/fake_runner.h"
#include "support/scoped_env.h"
#include "support/temp_project.h"

namespace orvik::migrate {
namespace {

using fakes::FakeRunner;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Matches by substring, for commands that carry a whole Python script and would be unwieldy to
// spell out. The text is moved into the lambda, so the predicate owns it and can outlive this
// call.
std::function<bool(const Command&)> LineHas(std::string text) {
  return [text = std::move(text)](const Command& command) {
    return command.Line().find(text) != std::string::npos;
  };
}

// A project named "shop" of the 1.1 layout, with a bench on PATH (so bench runs here) or without
// (so it runs through "docker compose exec").
class MigrateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"/shop", "/bin", "/home"}) ASSERT_TRUE(fs::MkdirAll(root_ + sub, 0755));
    // PATH holds nothing but the temporary folder, so a bench installed on the machine running the
    // tests cannot change the route.
    Set("PATH", root_ + "/bin");
    // Both variables point into the temporary folder, which keeps settings looked up through them
    // apart from those of the account running the tests.
    Set("HOME", root_ + "/home");
    Set("XDG_CONFIG_HOME", root_ + "/home/.config");
  }
  void Set(const char* name, const std::string& value) { env_.Set(name, value); }
  void BenchOnPath() {
    // The stub only has to be found: bench commands go to runner_, so its script does not run.
    ASSERT_TRUE(fs::WriteFile(root_ + "/bin/bench", "#!/bin/sh\nexit 0\n", 0755));
  }
  // Only the host name varies between tests, as it decides whether the migration prompts. Calling
  // this again replaces a name that an earlier run repaired.
  void WriteConfig(const std::string& host_name) {
    config::Config cfg{
        .company = "Shop", .host_name = host_name, .port = 8080, .environment = "local"};
    ASSERT_TRUE(store::SaveConfig(project_, cfg));
  }
  void Dir(const std::string& relative) {
    ASSERT_TRUE(fs::MkdirAll(project_ + "/" + relative, 0755));
  }
  // The backup file has to be there beforehand, because the faked "bench backup" writes none and
  // the migration looks for one right after it. The assets folder is there to be passed over when
  // the old site is detected.
  void OldSite() {
    Dir("sites/assets");
    Dir("sites/old.local/private/backups");
    ASSERT_TRUE(fs::WriteFile(
        project_ + "/sites/old.local/private/backups/20240101-old-database.sql.gz", "db", 0644));
  }
  // Clears the output first, so out_ holds the latest run only. Commands recorded by runner_ pile
  // up across runs unless a test clears them. The deps are built anew on each call, so a change to
  // modes_ takes effect on the next one.
  Status Migrate(const std::string& version = "1.1", const std::string& input = "") {
    console_.SetInput(input);
    out_.str("");
    routing::Deps deps{.project_dir = project_,
                       .runner = runner_,
                       .console = console_,
                       .http = http::NetworkClient(),
                       .clock = SystemClock(),  // the migration never waits
                       .modes = modes_};
    return MigrateFrom(deps, version);
  }
  // Dereferences the result unchecked, so the configuration must have been written before.
  std::string Config() const { return *fs::ReadFile(project_ + "/orvik-config.yaml"); }

  // Members are initialised in the order they are declared: root_ needs temp_, project_ needs
  // root_, and out_ refers into console_. Keep that order.
  support::TempDir temp_;
  const std::string root_ = temp_.path();
  const std::string project_ = root_ + "/shop";
  FakeRunner runner_;
  fakes::FakeConsole console_;
  std::ostringstream& out_ = console_.Out();
  routing::RunModes modes_;
  fakes::EnvScope env_;
};

TEST_F(MigrateTest, RefusesOtherSourcesAndMissingConfiguration) {
  // No configuration exists here, yet the version is what gets reported, so it is checked first.
  // Both refusals come before any command or output.
  auto st = Migrate("1.2");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "unsupported migration source version: 1.2 (only '1.1' is supported)");
  st = Migrate("1.1");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "no configuration found in the current directory: file does not "
            "exist");
  EXPECT_THAT(runner_.Lines(), IsEmpty());
  EXPECT_EQ(out_.str(), "");
}

TEST_F(MigrateTest, HostSitesFolderMigration) {
  BenchOnPath();
  WriteConfig("http://shop.local:8080");
  OldSite();
  auto st = Migrate();
  ASSERT_TRUE(st) << st.error().Text();
  // The backup comes first, while the site still has its old name; the later commands address
  // "frontend" and so need the rename done. The rename and the link are missing from this list
  // because on the host they are file operations, not commands.
  EXPECT_THAT(
      runner_.Lines(),
      ElementsAre("bench --site old.local backup", "bench set-config -g default_site frontend",
                  "bench --site frontend set-config host_name http://shop.local:8080",
                  "bench --site frontend migrate", "bench --site frontend clear-cache",
                  "docker compose up -d --force-recreate backend frontend"));
  for (const auto& command : runner_.Commands()) EXPECT_EQ(command.dir, project_);
  EXPECT_EQ(
      out_.str(),
      "Detected old site: 'old.local'\n"
      "Backing up old site database...\n"
      "✓ Database backed up to: sites/old.local/private/backups/20240101-old-database.sql.gz\n"
      "Updating Docker resources and templates to version 1.2...\n"
      "Renaming site directory 'old.local' to 'frontend'...\n"
      "Creating site name symlink for domain alias: old.local -> frontend...\n"
      "Running database migrations on 'frontend'...\n"
      "Clearing site cache...\n"
      "Re-creating and starting containers to apply changes...\n"
      "✓ Migration to version 1.2 completed successfully.\n");
  // The backup folder moved along with the site, which is why a revert has to look for the file
  // under the new name.
  EXPECT_TRUE(fs::IsDir(project_ + "/sites/frontend/private/backups"));
  // The link target is relative, so it resolves beside the link wherever the sites folder is
  // mounted.
  EXPECT_EQ(std::filesystem::read_symlink(project_ + "/sites/old.local"), "frontend");
  EXPECT_TRUE(fs::Exists(project_ + "/Dockerfile"));
  EXPECT_TRUE(fs::Exists(project_ + "/resources/core/nginx/nginx-template.conf"));
}

// The revert meets the alias link made just before; it has to go for the folder to get its old
// name back.
TEST_F(MigrateTest, FailedMigrationRevertsOnTheHost) {
  BenchOnPath();
  WriteConfig("https://shop.example");
  OldSite();
  // Fails only the database migration, which comes after the rename and the link, so there is
  // something to undo. The status 2 must show up in the final error.
  runner_.Respond("bench --site frontend migrate", FakeRunner::Exit(2));
  auto st = Migrate();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "migration failed, site reverted to original state: exit status 2");
  EXPECT_THAT(out_.str(), HasSubstr("Running database migrations on 'frontend'...\n"
                                    "Migration failed: exit status 2. Reverting changes...\n"
                                    "Restoring database backup from path "
                                    "sites/frontend/private/backups/20240101-old-database.sql.gz"
                                    "...\n"));
  auto lines = runner_.Lines();
  ASSERT_GE(lines.size(), 2u);
  // Checks the last two commands only. The restore still addresses "frontend", so it has to run
  // before the folder gets its old name back. The size check above keeps end() - 2 within the
  // vector.
  EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
              ElementsAre("bench --site frontend restore "
                          "sites/frontend/private/backups/20240101-old-database.sql.gz --force",
                          "bench set-config -g default_site old.local"));
  EXPECT_TRUE(fs::IsDir(project_ + "/sites/old.local/private/backups"));
  EXPECT_FALSE(std::filesystem::is_symlink(project_ + "/sites/old.local"));
  EXPECT_FALSE(fs::Exists(project_ + "/sites/frontend"));
}

TEST_F(MigrateTest, ContainerMigrationRevertCommands) {
  WriteConfig("http://shop.local");
  // The listing is comma-separated; "assets" is skipped, which leaves "old" as the site to
  // migrate.
  runner_.RespondIf(LineHas("exec -T backend python -c import os; print"),
                    FakeRunner::Output("assets,old\n"));
  runner_.RespondIf(LineHas("exec -T backend python -c import os, glob"),
                    FakeRunner::Output("sites/old/private/backups/b-database.sql.gz"));
  runner_.Respond("docker compose exec -T backend bench --site frontend migrate",
                  FakeRunner::Exit(1));
  auto st = Migrate();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "migration failed, site reverted to original state: exit status 1");
  // Without bench on the host, the rename, the link and their reversal are commands too, so the
  // whole order can be checked. The alias must be removed before the last mv: were sites/old still
  // a link to a directory, mv would try to move the folder into it rather than rename it.
  std::vector<std::string> want = {
      "docker compose exec -T backend bench --site old backup",
      "docker compose exec -T backend mv sites/old sites/frontend",
      "docker compose exec -T backend bench set-config -g default_site frontend",
      "docker compose exec -T backend bench --site frontend set-config host_name "
      "http://shop.local",
      "docker compose exec -T backend ln -s -f frontend sites/old",
      "docker compose exec -T backend bench --site frontend migrate",
      "docker compose exec -T backend bench --site frontend restore "
      "sites/frontend/private/backups/b-database.sql.gz --force",
      "docker compose exec -T backend bench set-config -g default_site old",
      "alias removal",
      "docker compose exec -T backend mv sites/frontend sites/old",
  };
  auto lines = runner_.Lines();
  // The exact count also guards the fixed positions used below. The recording starts with listing,
  // backup, search; erasing position 2 before position 0 keeps the first erase from shifting the
  // second.
  ASSERT_EQ(lines.size(), want.size() + 2);  // + the listing and the backup search
  lines.erase(lines.begin() + 2);            // the backup search
  lines.erase(lines.begin());                // the listing
  // The removal is a Python script, so only its essential call is checked. A placeholder then
  // takes its position and lets the remaining lines be compared exactly.
  EXPECT_THAT(lines[8], HasSubstr("os.remove(p)"));
  lines[8] = "alias removal";
  EXPECT_THAT(lines, ElementsAreArray(want));
}

TEST_F(MigrateTest, AlreadyMigratedProject) {
  BenchOnPath();
  WriteConfig("http://shop.local");
  Dir("sites/assets");
  // An existing "frontend" folder marks the project as migrated; the other site beside it is left
  // alone. No backup, rename or set-config command is expected.
  Dir("sites/frontend");
  Dir("sites/zzz-other");
  ASSERT_TRUE(Migrate());
  EXPECT_THAT(runner_.Lines(),
              ElementsAre("bench --site frontend migrate", "bench --site frontend clear-cache",
                          "docker compose up -d --force-recreate backend frontend"));
  EXPECT_EQ(out_.str(),
            "Site 'frontend' already exists. Performing standard bench migration and environment "
            "alignment...\n"
            "Updating Docker resources and templates to version 1.2...\n"
            "Clearing site cache...\n"
            "Re-creating and starting containers to apply changes...\n"
            "✓ Migration completed successfully.\n");
  EXPECT_TRUE(fs::Exists(project_ + "/Dockerfile"));

  // Drops the first run's commands, so the list below shows the second run alone.
  runner_.Clear();
  runner_.Respond("bench --site frontend migrate", FakeRunner::Exit(1));
  auto st = Migrate();
  ASSERT_FALSE(st);
  // No backup was taken on this route, so a failure is reported as it is, without a revert, and
  // the cache and container steps are not reached.
  EXPECT_EQ(st.error().Text(), "bench migrate failed: exit status 1");
  EXPECT_THAT(runner_.Lines(), ElementsAre("bench --site frontend migrate"));
}

TEST_F(MigrateTest, FailuresBeforeTheRenameStopTheMigration) {
  BenchOnPath();
  WriteConfig("http://shop.local");
  // The faked backup command succeeds but leaves no file. Without a file there would be nothing to
  // restore from, so the migration has to stop while the folder still has its old name.
  Dir("sites/old/private/backups");  // no backup file ever appears
  auto st = Migrate();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "failed to find latest database backup file: no database backup "
            "found");
  EXPECT_TRUE(fs::IsDir(project_ + "/sites/old"));

  // The same project can be used again because the first failure left the site folder in place.
  // This time the backup command itself fails, before the search for a file.
  runner_.Respond("bench --site old backup", FakeRunner::Exit(3));
  st = Migrate();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "database backup failed: exit status 3");
}

TEST_F(MigrateTest, DryRunChangesNothing) {
  BenchOnPath();
  WriteConfig("http://shop.local");
  OldSite();
  // Taken before the run, to show afterwards that the configuration is unchanged to the byte.
  std::string before = Config();
  modes_.dry_run = true;
  ASSERT_TRUE(Migrate());
  EXPECT_THAT(runner_.Lines(), IsEmpty());
  // File operations are announced alongside the commands, in the order a real run performs them,
  // while the runner receives nothing.
  EXPECT_EQ(out_.str(),
            "Detected old site: 'old.local'\n"
            "[Dry-Run] bench --site old.local backup\n"
            "Updating Docker resources and templates to version 1.2...\n"
            "[Dry-Run] Write Docker resources and update compose.yml\n"
            "Renaming site directory 'old.local' to 'frontend'...\n"
            "[Dry-Run] rename sites/old.local to sites/frontend\n"
            "[Dry-Run] bench set-config -g default_site frontend\n"
            "[Dry-Run] bench --site frontend set-config host_name http://shop.local\n"
            "[Dry-Run] ln -s -f frontend sites/old.local\n"
            "Running database migrations on 'frontend'...\n"
            "[Dry-Run] bench --site frontend migrate\n"
            "[Dry-Run] bench --site frontend clear-cache\n"
            "[Dry-Run] docker compose up -d --force-recreate backend frontend\n"
            "✓ Migration to version 1.2 completed successfully.\n");
  EXPECT_TRUE(fs::IsDir(project_ + "/sites/old.local"));
  EXPECT_FALSE(fs::Exists(project_ + "/sites/frontend"));
  EXPECT_FALSE(fs::Exists(project_ + "/Dockerfile"));
  EXPECT_EQ(Config(), before);
}

TEST_F(MigrateTest, HostNamePrompting) {
  struct Case {
    std::string input;
    std::string prompts;  // what the exchange prints before the sites are looked at
    std::string error;    // "" = accepted
  };
  const std::string ask = "Enter Host Name (e.g., http://localhost:2345): ";
  const std::string intro =
      "Site Host Name is not configured or invalid. A valid host name is required for version "
      "1.2.\n";
  const std::vector<Case> cases = {
      {"\n  \nshop.local\nftp://x\n  https://shop.local:8443  \n",
       intro + ask + "Error: Host Name cannot be empty.\n" + ask +
           "Error: Host Name cannot be empty.\n" + ask +
           "Error: Host Name must start with 'http://' or 'https://'.\n" + ask +
           "Error: Host Name must start with 'http://' or 'https://'.\n" + ask +
           "✓ Host Name set to: https://shop.local:8443\n",
       ""},
      {"HTTP://shop.local\n",
       intro + ask + "Error: Host Name must start with 'http://' or 'https://'.\n" + ask,
       "failed to read host name: EOF"},
      {"", intro + ask, "failed to read host name: EOF"},
      {"http://last-line-without-end",
       intro + ask +
           "✓ Host Name set to: "
           "http://last-line-without-end\n",
       ""},
  };
  for (const auto& c : cases) {
    // Each round starts again from a name without a scheme, which triggers the prompt; the round
    // before may have saved a valid one.
    WriteConfig("shop.local");
    // With only assets present there is no site to migrate, so an accepted name is followed by a
    // single closing line.
    Dir("sites/assets");
    auto st = Migrate("1.1", c.input);
    if (c.error.empty()) {
      EXPECT_TRUE(st) << st.error().Text();
      EXPECT_EQ(out_.str(),
                c.prompts + "No old site directory found under 'sites/'. Nothing to migrate.\n");
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Text(), c.error);
      EXPECT_EQ(out_.str(), c.prompts);
      // A prompt that fails must leave the configured name as it was.
      EXPECT_THAT(Config(), HasSubstr("host_name: shop.local\n"));
    }
  }
}

TEST_F(MigrateTest, RepairedHostNameReachesTheRegistry) {
  // The second project is there to show that only the entry of the migrated one is updated.
  ASSERT_TRUE(config::SaveRegistry(
      config::Registry{.projects = {config::Project{.name = "shop", .path = project_},
                                    config::Project{.name = "other"}}}));
  // An empty name triggers the prompt just as one without a scheme does.
  WriteConfig("");
  Dir("sites/assets");
  modes_.dry_run = true;  // the repair happens in dry runs too
  ASSERT_TRUE(Migrate("1.1", "http://shop.local:9000\n"));
  EXPECT_THAT(Config(), HasSubstr("host_name: http://shop.local:9000\n"));
  auto registry = config::LoadRegistry();
  ASSERT_TRUE(registry);
  // The repaired name must reach both the project's own configuration and its registry entry, or
  // the two would disagree about the host.
  EXPECT_EQ(registry->projects.at(0).host_name, "http://shop.local:9000");
  EXPECT_EQ(registry->projects.at(1).host_name, "");
  EXPECT_TRUE(fs::Exists(project_ + "/compose.yml"));
}

}  // namespace
}  // namespace orvik::migrate

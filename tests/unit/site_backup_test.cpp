#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "site/backup.h"
#include "support/fake_deps.h"
#include "support/temp_project.h"

namespace orvik::site {
namespace {

namespace stdfs = std::filesystem;
using fakes::FakeRunner;
using Lines = std::vector<std::string>;

// A project with a configuration in a temporary folder; no bench on PATH and neither run mode,
// so bench goes through "docker compose exec".
class RestoreTest : public support::TempProject {
 protected:
  void SetUp() override {
    env_.Set("PATH", MakeDir("empty-bin"));
    Write("acme/orvik-config.txt", "company=Acme\n");
  }

  // Owner-only, as database dumps are.
  void Write(const std::string& rel, const std::string& data) {
    support::TempProject::Write(rel, data, 0600);
  }
  // Without the backup taken first unless asked: most tests look at what the restore does.
  std::string Run(const std::string& backup, BackupFirst backup_first = BackupFirst::kNo) {
    out_.str("");
    Status st = Restore(fake_.Deps(project_), backup, backup_first);
    return st ? "" : st.error().Text();
  }
  // The temporary copies left in the local sites folder.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(project_ + "/sites")) {
      if (e.path().filename().string().starts_with("temp_restore_")) {
        names.push_back(e.path().filename());
      }
    }
    return names;
  }
  static std::string RestoreLine(const std::string& path) {
    return "docker compose exec backend bench --site frontend restore " + path;
  }

  const std::string project_ = Path("acme");
  fakes::FakeDeps fake_;
  FakeRunner& runner_ = fake_.runner;
  std::ostringstream& out_ = fake_.console.Out();
};

TEST_F(RestoreTest, FilesInsideTheSitesFolderAreNamedByTheirContainerPath) {
  Write("acme/sites/frontend/private/backups/b.sql.gz", "x");
  Write("acme/sites/top.sql.gz", "x");
  Write("acme/sites2/n.sql.gz", "x");
  Write("outside.sql.gz", "x");
  struct Case {
    std::string backup;
    std::string container_path;  // "" = copied to a temporary file
  } cases[] = {
      {project_ + "/sites/frontend/private/backups/b.sql.gz",
       "/home/frappe/frappe-bench/sites/frontend/private/backups/b.sql.gz"},
      {project_ + "/sites/./frontend//private/backups/b.sql.gz",
       "/home/frappe/frappe-bench/sites/frontend/private/backups/b.sql.gz"},
      {project_ + "/sites/top.sql.gz", "/home/frappe/frappe-bench/sites/top.sql.gz"},
      // Neighbours whose name merely begins with "sites", and a way out through "..".
      {project_ + "/sites2/n.sql.gz", ""},
      {project_ + "/sites/../../outside.sql.gz", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backup);
    runner_.Clear();
    EXPECT_EQ(Run(c.backup), "");
    ASSERT_EQ(runner_.Commands().size(), 1u);
    const std::string line = runner_.Lines()[0];
    if (c.container_path.empty()) {
      EXPECT_TRUE(line.starts_with(RestoreLine("/home/frappe/frappe-bench/sites/temp_restore_")))
          << line;
    } else {
      EXPECT_EQ(line, RestoreLine(c.container_path));
      EXPECT_EQ(out_.str().find("Copying"), std::string::npos);
    }
    EXPECT_EQ(runner_.Commands()[0].in, Stream::kInherit);
    EXPECT_TRUE(TempFiles().empty());
  }
}

TEST_F(RestoreTest, StreamsAnOutsideFileIntoTheSitesFolderAndRemovesItEvenWhenBenchFails) {
  ASSERT_TRUE(fs::MkdirAll(project_ + "/sites", 0755));
  // The sites folder belongs to the image's user, who runs bench: as root, the owner-only copy is
  // handed to that user, or bench could not read it.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((project_ + "/sites").c_str(), 1000, 1000), 0);
  }
  std::string data;
  for (int i = 0; i < (3 << 20) + 17; ++i) data.push_back(static_cast<char>(i * 7 + i / 251));
  Write("big.sql.gz", data);
  for (int exit_code : {0, 1}) {
    SCOPED_TRACE(exit_code);
    std::string seen;
    runner_.Respond("docker compose exec backend bench",
                    FakeRunner::Reply{.exit_code = exit_code,
                                      .effect =
                                          [&](const Command& c) {
                                            std::string name = fs::Base(c.args.back());
                                            std::string host = project_ + "/sites/" + name;
                                            seen = fs::ReadFile(host).value_or("missing");
                                            struct stat info {};
                                            ::stat(host.c_str(), &info);
                                            // A database dump: for the owner only.
                                            EXPECT_EQ(info.st_mode & 0777, 0600u);
                                            if (root) {
                                              EXPECT_EQ(info.st_uid, 1000u);
                                            }
                                          }},
                    1);
    std::string error = Run(root_ + "/big.sql.gz");
    EXPECT_EQ(error, exit_code == 0 ? "" : "restore command failed: exit status 1");
    EXPECT_TRUE(seen == data) << "bench saw " << seen.size() << " bytes";
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_TRUE(
        out_.str().starts_with("Copying backup file to temporary location in sites "
                               "folder: " +
                               project_ + "/sites/temp_restore_"))
        << out_.str();
  }
}

// Links planted at the names the copy could take (the clock's time and the next seconds) are never
// followed: the copy goes to a new file of its own and the links' targets stay as they were.
TEST_F(RestoreTest, TheTemporaryCopyNeverFollowsAPlantedLink) {
  ASSERT_TRUE(fs::MkdirAll(project_ + "/sites", 0755));
  Write("outside.sql.gz", "dump");
  Write("victim", "precious");
  std::string dangling = root_ + "/created-through-link";
  const long now = static_cast<long>(fake_.clock.now.unix_seconds);
  for (long t = now - 1; t <= now + 5; ++t) {
    std::string name = project_ + "/sites/temp_restore_" + std::to_string(t) + ".sql.gz";
    ASSERT_EQ(::symlink((t % 2 ? root_ + "/victim" : dangling).c_str(), name.c_str()), 0);
  }
  std::string seen;
  runner_.Respond(
      "docker compose exec backend bench",
      FakeRunner::Reply{.effect =
                            [&](const Command& c) {
                              std::string host = project_ + "/sites/" + fs::Base(c.args.back());
                              struct stat info {};
                              if (::lstat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                                seen = fs::ReadFile(host).value_or("");
                              }
                            }},
      1);
  EXPECT_EQ(Run(root_ + "/outside.sql.gz"), "");
  EXPECT_EQ(seen, "dump");
  EXPECT_EQ(fs::ReadFile(root_ + "/victim").value_or(""), "precious");
  EXPECT_FALSE(fs::Exists(dangling));
  // Only the planted links are left.
  EXPECT_EQ(TempFiles().size(), 7u);
}

TEST_F(RestoreTest, WithoutLocalSitesTheCopyGoesThroughDockerAndIsRemovedThere) {
  Write("outside.sql.gz", "data");
  EXPECT_EQ(Run(root_ + "/outside.sql.gz"), "");
  Lines lines = runner_.Lines();
  ASSERT_EQ(lines.size(), 5u);
  std::string tmp = lines[3].substr(RestoreLine("").size());
  EXPECT_TRUE(tmp.starts_with("/home/frappe/frappe-bench/sites/temp_restore_")) << tmp;
  EXPECT_EQ(lines[0], "docker compose cp " + root_ + "/outside.sql.gz backend:" + tmp);
  // Docker hands the copy to root: it becomes the image user's, owner-only, before bench reads it.
  EXPECT_EQ(lines[1], "docker compose exec -T -u root backend chown frappe:frappe " + tmp);
  EXPECT_EQ(lines[2], "docker compose exec -T -u root backend chmod 600 " + tmp);
  EXPECT_EQ(lines[4], "docker compose exec -T backend rm -f " + tmp);
  EXPECT_EQ(runner_.Commands()[0].dir, project_);
  EXPECT_FALSE(fs::Exists(project_ + "/sites"));

  runner_.Clear();
  runner_.Respond("docker compose cp", FakeRunner::Exit(1), 1);
  EXPECT_EQ(Run(root_ + "/outside.sql.gz"), "failed to write temporary backup file: exit status 1");
  lines = runner_.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("docker compose exec -T backend rm -f ")) << lines[1];
}

// Also before the backup: a restore that cannot happen is not worth a backup.
TEST_F(RestoreTest, ChecksComeBeforeAnyCommand) {
  ASSERT_TRUE(fs::MkdirAll(project_ + "/sites", 0755));
  Write("folder/x", "");
  EXPECT_EQ(Run(root_ + "/missing.sql.gz", BackupFirst::kYes),
            "backup file does not exist: " + root_ + "/missing.sql.gz");
  EXPECT_EQ(Run(root_ + "/folder", BackupFirst::kYes),
            "failed to read backup file: read " + root_ + "/folder: is a directory");
  EXPECT_TRUE(TempFiles().empty());
  ASSERT_TRUE(fs::Remove(project_ + "/orvik-config.txt"));
  EXPECT_EQ(Run(root_ + "/missing.sql.gz", BackupFirst::kYes),
            "no configuration found: file does not exist");
  EXPECT_TRUE(runner_.Lines().empty());
}

TEST(NewestBackupFilesTest, TheFilesOfTheNewestBackupInListingOrder) {
  struct Case {
    std::string listing;
    Lines files;
  } cases[] = {
      {"20240102_100000-frontend-private-files.tar\n"
       "20240102_100000-frontend-database.sql.gz\n"
       "20240101_090000-frontend-database.sql.gz\n"
       "20240102_100000-frontend-site_config_backup.json\n",
       {"20240102_100000-frontend-private-files.tar", "20240102_100000-frontend-database.sql.gz",
        "20240102_100000-frontend-site_config_backup.json"}},
      // Windows line ends and blank lines are not names.
      {"\n20240102_100000-a.sql.gz\r\n20240102_100000-b.json\r\n",
       {"20240102_100000-a.sql.gz", "20240102_100000-b.json"}},
      // A name without a stamp stands alone; so does one beginning with "-".
      {"notes.txt\nnotes.txt.bak\n", {"notes.txt"}},
      {"-x\n-y\n", {"-x"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NewestBackupFiles(c.listing), c.files) << c.listing;
  }
}

// The backup before the restore: bench backup, the listing on the same route, its files named,
// then the restore; a failed backup stops everything, and a failed listing only warns.
TEST_F(RestoreTest, BacksUpFirstOnTheRouteOfBenchAndNamesTheNewFiles) {
  Write("acme/sites/frontend/private/backups/old.sql.gz", "x");
  const std::string backup = project_ + "/sites/frontend/private/backups/old.sql.gz";
  const std::string listing =
      "20240102_100000-frontend-database.sql.gz\n20240102_100000-frontend-site_config_backup."
      "json\n20240101_090000-frontend-database.sql.gz\n";
  struct Case {
    bool simulation;
    Lines lines;
    std::string dir;  // where the named files are
  } cases[] = {
      {false,
       {"docker compose exec backend bench --site frontend backup",
        "docker compose exec -T backend ls -1t "
        "/home/frappe/frappe-bench/sites/frontend/private/backups",
        RestoreLine("/home/frappe/frappe-bench/sites/frontend/private/backups/old.sql.gz")},
       "/home/frappe/frappe-bench/sites/frontend/private/backups/"},
      {true,
       {"bench --site frontend backup", "ls -1t sites/frontend/private/backups",
        "bench --site frontend restore "
        "/home/frappe/frappe-bench/sites/frontend/private/backups/old.sql.gz"},
       "sites/frontend/private/backups/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.simulation);
    runner_.Clear();
    fake_.modes.simulation = c.simulation;
    runner_.RespondIf([](const Command& cmd) { return std::ranges::count(cmd.args, "-1t") == 1; },
                      FakeRunner::Output(listing), 1);
    EXPECT_EQ(Run(backup, BackupFirst::kYes), "");
    EXPECT_EQ(runner_.Lines(), c.lines);
    for (const auto& cmd : runner_.Commands()) EXPECT_EQ(cmd.dir, project_);
    EXPECT_EQ(out_.str(),
              "Creating backup for site 'frontend'...\n"
              "Backup of the current site: " +
                  c.dir + "20240102_100000-frontend-database.sql.gz " + c.dir +
                  "20240102_100000-frontend-site_config_backup.json\n"
                  "Restoring site 'frontend' from backup "
                  "'/home/frappe/frappe-bench/sites/frontend/private/backups/old.sql.gz'...\n"
                  "Site restored successfully.\n");
  }
}

TEST_F(RestoreTest, AFailedBackupStopsTheRestoreBeforeAnythingIsCopied) {
  ASSERT_TRUE(fs::MkdirAll(project_ + "/sites", 0755));
  Write("outside.sql.gz", "dump");
  runner_.Respond("docker compose exec backend bench --site frontend backup", FakeRunner::Exit(3));
  EXPECT_EQ(Run(root_ + "/outside.sql.gz", BackupFirst::kYes), "backup failed: exit status 3");
  EXPECT_EQ(runner_.Lines(), Lines{"docker compose exec backend bench --site frontend backup"});
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RestoreTest, AListingThatFailsAfterTheBackupOnlyWarns) {
  Write("acme/sites/b.sql.gz", "x");
  for (auto reply : {FakeRunner::Exit(2), FakeRunner::Output("")}) {
    runner_.Clear();
    fake_.console.Err().str("");
    runner_.Respond("docker compose exec -T backend ls", reply, 1);
    EXPECT_EQ(Run(project_ + "/sites/b.sql.gz", BackupFirst::kYes), "");
    EXPECT_EQ(runner_.Lines().back(), RestoreLine("/home/frappe/frappe-bench/sites/b.sql.gz"));
    EXPECT_TRUE(fake_.console.Err().str().starts_with(
        "Warning: the backup was created, but the files of "
        "/home/frappe/frappe-bench/sites/frontend/private/backups could not be listed: "))
        << fake_.console.Err().str();
  }
}

TEST_F(RestoreTest, BackupRunsBenchInteractivelyAndWrapsItsFailure) {
  runner_.Respond("docker compose exec backend bench --site frontend backup", FakeRunner::Exit(4));
  EXPECT_EQ(Backup(fake_.Deps(project_)).error().Text(), "backup failed: exit status 4");
  EXPECT_EQ(out_.str(), "Creating backup for site 'frontend'...\n");
  ASSERT_EQ(runner_.Commands().size(), 1u);
  EXPECT_EQ(runner_.Commands()[0].in, Stream::kInherit);
  EXPECT_EQ(runner_.Commands()[0].out, Stream::kInherit);
}

}  // namespace
}  // namespace orvik::site

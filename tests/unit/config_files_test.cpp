/*
 * Checks how a project folder and a Config record turn into each other. LoadConfig takes the first
 * form it finds, in the order YAML, JSON, TXT, and reports a damaged one instead of trying the
 * next. SaveConfig fills gaps in the record it is given, writes the YAML form and compose.yml, and
 * drops the other forms. The tests plant files under root_ with Write, run one or more of these
 * calls, then look at the record, the error and what is left on disk. The failure tests block one
 * step of a save and check that the earlier files survive.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/codec.h"
#include "config/config.h"
#include "config/settings.h"
#include "config/ssh_key.h"
#include "platform/fs.h"
#include "store/project_files.h"
#include "support/temp_project.h"

namespace orvik::config {
namespace {

namespace stdfs = std::filesystem;
using store::SaveConfig;

// A fresh folder per test that also serves as HOME, so the remembered SSH key path and the
// compose file written by SaveConfig depend on nothing outside it.
class ConfigFilesTest : public support::TempProject {
 protected:
  // Does not call a base SetUp, so root_ has to hold the folder before this runs.
  void SetUp() override { env_.Set("HOME", root_); }
  // A file that cannot be read gives "", the same as an empty one, so tests that need absence ask
  // exists instead.
  std::string Read(const std::string& name) const { return fs::ReadFile(Path(name)).value_or(""); }
  // The mask drops the file type bits but keeps setuid, setgid and sticky, so comparing with 0600
  // rules those out too. If stat fails, the zeroed struct yields 0, which cannot pass for 0600.
  mode_t Mode(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat(Path(name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }
};

// Files are added from the weakest form to the strongest and none is removed, so each load has to
// pick the new file over those already there.
TEST_F(ConfigFilesTest, LoadPrefersYAMLThenJSONThenTXT) {
  Write(kTXTFile, "company=From TXT\n");
  EXPECT_EQ(LoadConfig(root_)->company, "From TXT");
  Write(kJSONFile, R"({"company": "From JSON"})");
  EXPECT_EQ(LoadConfig(root_)->company, "From JSON");
  Write(kYAMLFile, "company: From YAML\n");
  EXPECT_EQ(LoadConfig(root_)->company, "From YAML");
}

// IsNotExist is the signal that no form is present at all; a caller may start a new configuration
// only on this error.
TEST_F(ConfigFilesTest, LoadWithoutAnyFileIsNotExist) {
  auto cfg = LoadConfig(root_);
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().Text(), "file does not exist");
  EXPECT_TRUE(cfg.error().IsNotExist());
}

TEST_F(ConfigFilesTest, AFoundFileThatFailsToLoadIsNamedWithItsCause) {
  Write(kYAMLFile, "apps: hrms\n");
  // This form is valid, so a loader that fell through after the YAML error would return a record
  // and fail the test.
  Write(kJSONFile, R"({"company": "never read"})");
  auto cfg = LoadConfig(root_);
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().Text(), "failed to load " + Path(kYAMLFile) + ": apps must be a sequence");
  // A YAML form that is a folder still counts as found; its read error comes back.
  stdfs::remove(Path(kYAMLFile));
  stdfs::create_directory(Path(kYAMLFile));
  cfg = LoadConfig(root_);
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().Text(),
            "failed to load " + Path(kYAMLFile) + ": read " + Path(kYAMLFile) + ": is a directory");
}

// A damaged file must never read as "no configuration": callers would then write a fresh one
// with new database passwords.
TEST_F(ConfigFilesTest, DamagedFilesAreErrorsNotAbsence) {
  struct Case {
    const char* name;
    std::string data;
  };
  for (const Case& c :
       {Case{kYAMLFile, "company: [unclosed\n"}, Case{kJSONFile, R"({"company": "Acme",)"},
        Case{kTXTFile, "company=Acme\nport=eighty\n"}}) {
    SCOPED_TRACE(c.name);
    // Start each round with no form present: a YAML file left from the first round would outrank
    // the JSON and TXT cases and be the one named in the error. Removing a missing path is not an
    // error.
    for (const char* name : {kYAMLFile, kJSONFile, kTXTFile}) stdfs::remove(Path(name));
    Write(c.name, c.data);
    auto cfg = LoadConfig(root_);
    ASSERT_FALSE(cfg);
    EXPECT_TRUE(cfg.error().Text().starts_with("failed to load " + Path(c.name) + ": "))
        << cfg.error().Text();
    EXPECT_FALSE(cfg.error().IsNotExist());
  }
  // A link to nothing is there too: it is not silently replaced by a new configuration.
  for (const char* name : {kYAMLFile, kJSONFile, kTXTFile}) stdfs::remove(Path(name));
  // A check that follows links sees nothing at this path, so the loader has to notice the link
  // itself and must not pass on the missing target as IsNotExist.
  stdfs::create_symlink(Path("gone.yaml"), Path(kYAMLFile));
  auto cfg = LoadConfig(root_);
  ASSERT_FALSE(cfg);
  EXPECT_TRUE(cfg.error().Text().starts_with("failed to load " + Path(kYAMLFile) + ": "))
      << cfg.error().Text();
  EXPECT_FALSE(cfg.error().IsNotExist());
}

// The password stands after the 200 KiB line on purpose. If reading stopped or split there,
// db_password would load empty, and the next save would fill in a new one.
TEST_F(ConfigFilesTest, ALongTXTLineIsReadWhole) {
  const std::string image(200 * 1024, 'i');
  Write(kTXTFile, "# " + std::string(100 * 1024, 'c') + "\ncompany=Acme\nimage=" + image +
                      "\ndb_password=keep-me\n");
  auto cfg = LoadConfig(root_);
  ASSERT_TRUE(cfg) << cfg.error().Text();
  EXPECT_EQ(cfg->company, "Acme");
  EXPECT_EQ(cfg->image, image);
  EXPECT_EQ(cfg->db_password, "keep-me");
}

// Covers both ways of having no host name: the YAML form leaves the key out, the JSON form sets it
// to "". The domain itself is kept.
TEST_F(ConfigFilesTest, HostNameFallsBackToDomainInEveryForm) {
  Write("a.yaml", "domain: erp.example.com\n");
  Write("a.json", R"({"domain": "erp.example.com", "host_name": ""})");
  for (auto [name, form] : {std::pair{"a.yaml", "YAML"}, std::pair{"a.json", "JSON"}}) {
    auto cfg = LoadConfigFile(Path(name), form);
    ASSERT_TRUE(cfg) << name;
    EXPECT_EQ(cfg->host_name, "erp.example.com");
    EXPECT_EQ(cfg->domain, "erp.example.com");
  }
  // Form names match by exact case, so "yaml" is refused although "YAML" works.
  EXPECT_EQ(LoadConfigFile(Path("a.yaml"), "yaml").error().Text(),
            "unknown configuration form \"yaml\"");
}

TEST_F(ConfigFilesTest, SaveFillsDefaultsKeepsOnlyYAMLAndWritesCompose) {
  Write(kJSONFile, R"({"company": "Acme", "port": 8123, "environment": "production"})");
  Write(kTXTFile, "company=Other\n");
  Config cfg = *LoadConfig(root_);
  // SaveConfig fills the caller's record in place; the checks below read the generated values
  // straight from cfg.
  ASSERT_TRUE(SaveConfig(root_, cfg));

  for (const std::string* p : {&cfg.db_root_password, &cfg.db_password, &cfg.admin_password}) {
    EXPECT_EQ(p->size(), 16u);
    EXPECT_EQ(p->find_first_not_of("0123456789abcdef"), std::string::npos) << *p;
  }
  EXPECT_NE(cfg.db_root_password, cfg.db_password);
  EXPECT_NE(cfg.db_password, cfg.admin_password);
  EXPECT_EQ(cfg.image, config::settings::DefaultImage());
  EXPECT_EQ(cfg.version, "1.0.0");

  EXPECT_FALSE(fs::Exists(Path(kJSONFile)));
  EXPECT_FALSE(fs::Exists(Path(kTXTFile)));
  // The generated passwords must be in the file as well as in memory, or the next load would
  // disagree with the compose file written by this save.
  EXPECT_EQ(*LoadConfig(root_), cfg);
  EXPECT_EQ(Mode(kYAMLFile), 0600);
  EXPECT_EQ(Mode("compose.yml"), 0600);
  EXPECT_NE(Read("compose.yml").find("MARIADB_ROOT_PASSWORD=" + cfg.db_root_password),
            std::string::npos);
}

// Both files start out readable by everyone. Overwriting them in place would keep mode 0644 while
// adding passwords, so the save has to narrow the mode as well.
TEST_F(ConfigFilesTest, SaveMakesAnExistingWiderFileOwnerOnly) {
  Write(kYAMLFile, "company: Acme\nport: 80\n", 0644);
  Write("compose.yml", "services: {}\n", 0644);
  Config cfg = *LoadConfig(root_);
  ASSERT_TRUE(SaveConfig(root_, cfg));
  EXPECT_EQ(Mode(kYAMLFile), 0600);
  EXPECT_EQ(Mode("compose.yml"), 0600);
}

TEST_F(ConfigFilesTest, EveryFormSurvivesASaveUnchanged) {
  // The passwords are picked to break careless writers: "0123" and "true" turn into other types
  // when left plain, and the third holds a space, a colon and a hash. Every field that SaveConfig
  // would otherwise fill is set, so a save has nothing to add and equality can hold.
  const Config expected{.company = "Công ty Acme",
                        .host_name = "https://erp.example.com",
                        .port = 443,
                        .environment = "staging",
                        .apps = {{.name = "hrms"}, {.name = "x_y", .repo = "https://h/o/x_y.git"}},
                        .db_root_password = "0123",
                        .db_password = "true",
                        .admin_password = "pa ss:word #1",
                        .image = "img",
                        .version = "2.0",
                        .auto_check_version = true};
  const std::string txt =
      "company=Công ty Acme\nhost_name=https://erp.example.com\nport=443\nenvironment=staging\n"
      "apps=hrms,x_y:https://h/o/x_y.git\ndb_root_password=0123\ndb_password=true\n"
      "admin_password=pa ss:word #1\nimage=img\nversion=2.0\nauto_check_version=true\n";
  const std::string yaml =
      "company: \"Công ty Acme\"\nhost_name: 'https://erp.example.com'\nport: 443\n"
      "environment: staging\napps: [hrms, {name: x_y, repo: https://h/o/x_y.git}]\n"
      "db_root_password: '0123'\ndb_password: 'true'\nadmin_password: 'pa ss:word #1'\n"
      "image: img\nversion: '2.0'\nauto_check_version: True\n";
  for (auto [name, data] : {std::pair{kTXTFile, txt}, std::pair{kJSONFile, EncodeJSON(expected)},
                            std::pair{kYAMLFile, yaml}}) {
    // The previous round's save left a YAML form, which would outrank the file written next.
    stdfs::remove(Path(kYAMLFile));
    Write(name, data);
    Config cfg = *LoadConfig(root_);
    EXPECT_EQ(cfg, expected);
    ASSERT_TRUE(SaveConfig(root_, cfg));
    EXPECT_EQ(*LoadConfig(root_), expected) << Read(kYAMLFile);
  }
}

TEST_F(ConfigFilesTest, FailedEncodingLeavesEveryFileAsItWas) {
  Write(kYAMLFile, "company: Old\n");
  Write("compose.yml", "old compose\n");
  // The byte 0xff occurs nowhere in valid UTF-8, so encoding fails. That has to happen before the
  // first write, since both old files must keep their text.
  Config cfg{.company = "bad \xff byte", .port = 80};
  auto st = SaveConfig(root_, cfg);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "yaml: cannot encode \"bad \\xff byte\": invalid UTF-8");
  EXPECT_EQ(Read(kYAMLFile), "company: Old\n");
  EXPECT_EQ(Read("compose.yml"), "old compose\n");
}

TEST_F(ConfigFilesTest, FailedWriteKeepsTheHandWrittenForm) {
  Write(kJSONFile, R"({"company": "Acme", "port": 80})");
  stdfs::create_directories(Path(kYAMLFile) + "/blocker");  // rename over it must fail
  // LoadConfig would find the YAML folder first and fail, so the JSON form is read by name.
  Config cfg = *LoadConfigFile(Path(kJSONFile), Form::kJSON);
  auto st = SaveConfig(root_, cfg);
  ASSERT_FALSE(st);
  // The JSON file is the only good copy here, so it may be removed only once the YAML form is in
  // place.
  EXPECT_EQ(Read(kJSONFile), R"({"company": "Acme", "port": 80})");
  // A failed rename must also clean up its temporary file.
  for (const auto& entry : stdfs::directory_iterator(root_)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

// The YAML form and compose.yml have to change together: if the second cannot be written, the
// first must hold its old text.
TEST_F(ConfigFilesTest, FailedComposeWriteKeepsThePreviousConfiguration) {
  Write(kYAMLFile, "company: Old\nport: 80\n");
  stdfs::create_directories(Path("compose.yml") + "/blocker");  // rename over it must fail
  Config cfg{.company = "New", .port = 81};
  ASSERT_FALSE(SaveConfig(root_, cfg));
  EXPECT_EQ(Read(kYAMLFile), "company: Old\nport: 80\n");

  // Same failure with no earlier YAML form: there is nothing to go back to, so the save must leave
  // no file rather than the new one.
  stdfs::remove(Path(kYAMLFile));
  ASSERT_FALSE(SaveConfig(root_, cfg));
  EXPECT_FALSE(stdfs::exists(Path(kYAMLFile)));
}

// ELOOP is what open reports when O_NOFOLLOW meets a symbolic link. The link's target must not
// come into being, and without the lock no configuration is written.
TEST_F(ConfigFilesTest, TheLockFileIsNeverCreatedThroughALink) {
  stdfs::create_symlink(Path("planted"), Path(kLockFile));
  Config cfg{.company = "Acme", .port = 80};
  auto st = SaveConfig(root_, cfg);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Code(), ELOOP) << st.error().Text();
  EXPECT_FALSE(stdfs::exists(Path("planted")));
  EXPECT_FALSE(stdfs::exists(Path(kYAMLFile)));
}

// A parent that is a plain file cannot hold a folder; the system error code has to reach the
// caller and the file stays untouched.
TEST_F(ConfigFilesTest, SaveIntoAPathBelowAFileFails) {
  Write("file", "keep");
  Config cfg{.company = "Acme", .port = 80};
  auto st = SaveConfig(Path("file/project"), cfg);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Code(), ENOTDIR) << st.error().Text();
  EXPECT_EQ(Read("file"), "keep");
}

// With nothing remembered the path is "", not an error. Reading trims the blanks and newline of a
// hand-edited file, and saving over a 0644 file narrows it to 0600 again.
TEST_F(ConfigFilesTest, SSHKeyPathIsRememberedOwnerOnly) {
  EXPECT_EQ(GetSSHKeyPath(), "");
  ASSERT_TRUE(SaveSSHKeyPath("/keys/id_ed25519"));
  EXPECT_EQ(Read(kSSHKeyPathFile), "/keys/id_ed25519");
  EXPECT_EQ(Mode(kSSHKeyPathFile), 0600);
  Write(kSSHKeyPathFile, "  /keys/other \n", 0644);
  EXPECT_EQ(GetSSHKeyPath(), "/keys/other");
  ASSERT_TRUE(SaveSSHKeyPath("/keys/third"));
  EXPECT_EQ(Mode(kSSHKeyPathFile), 0600);
  EXPECT_EQ(GetSSHKeyPath(), "/keys/third");
}

}  // namespace
}  // namespace orvik::config

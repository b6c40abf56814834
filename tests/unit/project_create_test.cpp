// `orvik new` as a function: the flags, the wizard and provisioning replaced, the files, the
// registry and the per-user files real in a temporary home.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "apps/token.h"
#include "config/app_repos.h"
#include "config/config.h"
#include "config/registry.h"
#include "config/settings.h"
#include "config/ssh_key.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/exit.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "project/config_from_flags.h"
#include "project/create.h"
#include "project/directory.h"
#include "screens/wizard_runner.h"
#include "store/project_files.h"
#include "support/fake_console.h"
#include "support/fake_runner.h"
#include "support/scoped_env.h"
#include "support/temp_project.h"

namespace orvik::project {
namespace {

namespace stdfs = std::filesystem;

using fakes::FakeConsole;

// A console on a terminal, where the wizard can run.
void OnTerminal(FakeConsole& console) {
  // Both streams have to be terminals: with partial flags and just one of the two set,
  // CreateProject refuses before run_wizard is called.
  console.SetTerminal(ConsoleStream::kInput, true);
  console.SetTerminal(ConsoleStream::kOutput, true);
}

// An empty result has two meanings: the status is a success, or its error carries no requested
// exit code. Tests that expect a failure without a code therefore also assert that the status is
// false.
std::optional<int> ExitOf(const Status& status) {
  if (status) return std::nullopt;
  return RequestedExit(status.error());
}

// Each test gets its own temporary home, PATH and step fakes. A test scripts wizard_result_ or
// provision_result_, sets modes_ if needed, calls Create, then checks the recorded arguments and
// the files on disk. The call counters add up over all Create calls of one test, so a second run
// expects 2, not 1.
class CreateProjectTest : public ::testing::Test {
 protected:
  // The environment points into root_ before any test body runs, so the registry, token and SSH
  // key path are read and written under the temporary home and not in the home of whoever runs the
  // tests.
  void SetUp() override {
    stdfs::create_directories(root_ / "home");
    stdfs::create_directories(root_ / "bin");
    // No docker on PATH: the dry-run bench substitute has nothing to copy.
    env_.Apply({{"PATH", (root_ / "bin").string()},
                {"HOME", (root_ / "home").string()},
                {"XDG_CONFIG_HOME", (root_ / "home" / ".config").string()},
                {"MOCK_LOG_PATH", std::nullopt},
                {"ORVIK_DRY_RUN", std::nullopt},
                {"ORVIK_DEFAULT_IMAGE", std::nullopt},
                {"ORVIK_SKIP_AUTO_CHECK_STEP", std::nullopt}});
    // The fake records what CreateProject hands over and answers with wizard_result_. It captures
    // this, which is sound because steps_ is a member and lives no longer than the fixture.
    steps_.run_wizard = [this](const std::string& name, const std::optional<config::Config>& loaded,
                               const screens::WizardFlags& flags) -> Result<config::Config> {
      wizard_calls_++;
      wizard_name_ = name;
      wizard_loaded_ = loaded;
      wizard_flags_ = flags;
      return wizard_result_;
    };
    // Records the folder and the dry-run flag, so a test can tell both that provisioning ran and
    // in which mode.
    steps_.run_provisioning = [this](const std::string& dir, bool dry_run) -> Status {
      provision_calls_++;
      provision_dir_ = dir;
      provision_dry_run_ = dry_run;
      return provision_result_;
    };
  }

  // Only builds the path and creates nothing, so a test can still assert that a refused command
  // left no folder behind.
  std::string Dir(const std::string& name = "shop") const { return (root_ / name).string(); }

  // CreateProject with the fakes and modes_, on `console`.
  Status Create(const CreateOptions& options, Console& console) {
    // Creating never waits nor fetches: the steps that would are the fakes of steps_.
    routing::Deps deps{.project_dir = ".",
                       .runner = runner_,
                       .console = console,
                       .http = http::NetworkClient(),
                       .clock = SystemClock(),
                       .modes = modes_};
    // deps is built anew on each call, so a change to modes_ between two calls takes effect in the
    // second one.
    return CreateProject(deps, options, steps_);
  }

  // A complete set: name, port and one environment are enough to skip the wizard, and the given
  // password avoids the prompt. Tests change one field of it to reach a single failure.
  CreateOptions Flags(const std::string& dir) const {
    return {.dir = dir, .name = "Acme", .port = 8123, .local = true, .admin_password = "pass1234"};
  }

  // Member order matters: root_ is initialised from temp_, and destruction runs in reverse, so
  // temp_ has to stay first.
  support::TempDir temp_;
  const stdfs::path root_ = temp_.path();
  fakes::EnvScope env_;  // given back before the folder goes
  CreateSteps steps_;
  fakes::FakeRunner runner_;
  routing::RunModes modes_;
  int wizard_calls_ = 0;
  std::string wizard_name_;
  std::optional<config::Config> wizard_loaded_;
  screens::WizardFlags wizard_flags_;
  // Fails by default, so a test that reaches the wizard without having scripted an answer does not
  // pass as a normal creation.
  Result<config::Config> wizard_result_ = Fail("wizard not scripted");
  int provision_calls_ = 0;
  std::string provision_dir_;
  bool provision_dry_run_ = false;
  Status provision_result_ = Ok();
};

// The shape of a generated password: exactly 16 characters, lower-case hexadecimal. A value given
// by a test such as "pass1234" fails on length alone, so the check tells generated passwords from
// supplied ones.
bool IsHexPassword(const std::string& text) {
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The complete path without wizard or provisioning. The parent folder "nested" does not exist
// either, so creation has to make more than one level.
TEST_F(CreateProjectTest, FromFlagsWritesFilesAndRegisters) {
  FakeConsole console;
  const std::string dir = Dir("nested/shop");
  CreateOptions options = Flags(dir);
  options.apps = "hrms";
  ASSERT_TRUE(Create(options, console));
  EXPECT_EQ(console.Output(), "\n✓ Project created at " + dir + "\n");
  EXPECT_EQ(console.Errors(), "");
  EXPECT_EQ(wizard_calls_, 0);
  EXPECT_EQ(provision_calls_, 0);
  EXPECT_TRUE(stdfs::exists(dir + "/compose.yml"));
  EXPECT_EQ(stdfs::status(dir).permissions() & stdfs::perms::all, stdfs::perms(0755));
  // Read back from disk through the normal loader, so this covers what was saved and not just what
  // was built in memory.
  auto cfg = config::LoadConfig(dir);
  ASSERT_TRUE(cfg) << cfg.error().Text();
  EXPECT_EQ(cfg->company, "Acme");
  EXPECT_EQ(cfg->host_name, "http://localhost:8123");
  EXPECT_EQ(cfg->environment, "local");
  EXPECT_EQ(cfg->admin_password, "pass1234");
  // No flag gave a database password and there was no earlier configuration, so one had to be
  // generated.
  EXPECT_TRUE(IsHexPassword(cfg->db_password));
  EXPECT_EQ(cfg->version, "1.0.0");

  auto registry = config::LoadRegistry();
  ASSERT_TRUE(registry);
  // The registry lies in the temporary home and starts out empty, which is why an exact count can
  // be expected.
  ASSERT_EQ(registry->projects.size(), 1u);
  const config::Project& p = registry->projects[0];
  // The registry name is the last part of the path, "shop", and not the company name "Acme" from
  // the flags.
  EXPECT_EQ(p.name, "shop");
  EXPECT_EQ(p.path, dir);
  EXPECT_EQ(p.host_name, "http://localhost:8123");
  EXPECT_EQ(p.domain, "");
  EXPECT_EQ(p.port, 8123);
  // Apps are registered by name only; their repository addresses stay in the project's
  // configuration.
  EXPECT_EQ(p.apps, std::vector<std::string>{"hrms"});
}

// Calls BuildConfigFromFlags directly, since the order of validation and prompt is decided there.
// Each console holds one scripted input, and Output and HiddenReads show whether it was asked for.
TEST_F(CreateProjectTest, AdminPasswordAskedOnlyWhenNothingGivesOne) {
  FakeConsole asked("\n");
  auto built = BuildConfigFromFlags(
      std::nullopt, {.company = "Acme", .port = 8123, .environment = "local"}, asked);
  ASSERT_TRUE(built) << built.error().Text();
  EXPECT_EQ(asked.Output(),
            "Admin Password (leave empty to auto-generate):   → Auto-generated admin password.\n");
  EXPECT_TRUE(IsHexPassword(built->admin_password));
  // The password is read without echo, and exactly once: an empty answer leads to a generated
  // password, not to a second question.
  EXPECT_EQ(asked.HiddenReads(), 1);
  EXPECT_EQ(built->host_name, "http://localhost:8123");
  EXPECT_EQ(built->image, config::settings::DefaultImage());

  // Spaces around the answer are trimmed, so "  chosen-pw  " is stored as "chosen-pw".
  FakeConsole typed("  chosen-pw  \n");
  auto with_answer = BuildConfigFromFlags(
      std::nullopt, {.company = "Acme", .port = 8123, .environment = "local"}, typed);
  ASSERT_TRUE(with_answer);
  EXPECT_EQ(with_answer->admin_password, "chosen-pw");

  // A last line without its line end is no answer.
  FakeConsole cut("chosen-pw");
  auto unfinished = BuildConfigFromFlags(
      std::nullopt, {.company = "Acme", .port = 8123, .environment = "local"}, cut);
  ASSERT_TRUE(unfinished);
  EXPECT_TRUE(IsHexPassword(unfinished->admin_password));

  // Input is available on purpose: if the prompt appeared despite the flag, it would show up in
  // Output.
  FakeConsole silent("never read\n");
  auto given = BuildConfigFromFlags(
      std::nullopt,
      {.company = "Acme", .port = 8123, .environment = "local", .admin_password = "flag-pw"},
      silent);
  ASSERT_TRUE(given);
  EXPECT_EQ(silent.Output(), "");

  // A bad name, port or app name is reported before the password is asked for.
  struct Case {
    FlagValuesForConfig values;
    const char* error;
  };
  // A name of two spaces counts as empty, and the port is refused on both sides of its range,
  // 70000 and -1. The app name "9lives" fails because of its leading digit.
  for (const Case& c : {
           Case{{.company = "  ", .port = 8123, .environment = "local"},
                "company name cannot be empty"},
           Case{{.company = "Acme", .port = 70000, .environment = "local"}, "port out of range"},
           Case{{.company = "Acme", .port = -1, .environment = "local"}, "port out of range"},
           Case{{.company = "Acme", .port = 8123, .environment = "local", .apps = "9lives"},
                "invalid app name \"9lives\": use letters, digits and \"_\", not starting with "
                "a digit"},
       }) {
    FakeConsole unasked("secret-pw\n");
    auto refused = BuildConfigFromFlags(std::nullopt, c.values, unasked);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Text(), c.error);
    EXPECT_EQ(unasked.Output(), "");
    EXPECT_EQ(unasked.HiddenReads(), 0);
  }

  // Three characters, one below the minimum of four. Unlike an empty answer, a short one is
  // refused and not replaced by a generated password.
  FakeConsole too_short("abc\n");
  auto invalid = BuildConfigFromFlags(
      std::nullopt, {.company = "Acme", .port = 8123, .environment = "local"}, too_short);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().Text(), "admin password must be at least 4 characters");
}

// Two runs over the same folder. The first gives only name, port and environment and must keep
// everything else; the second also gives the remaining values and must replace them. Losing the
// old database passwords here would leave the configuration out of step with a database already
// set up with them.
TEST_F(CreateProjectTest, ExistingConfigurationIsReusedUnlessFlagsReplaceIt) {
  config::Config existing;
  existing.company = "Old";
  existing.host_name = "http://old.local";
  existing.port = 7000;
  existing.environment = "production";
  existing.admin_password = "old-admin";
  existing.db_password = "old-db";
  existing.db_root_password = "old-root";
  existing.image = "old/image";
  existing.version = "9.9";
  // One app without a repository address and one with its own, so the comparison after the first
  // run shows that both forms survive saving and loading.
  existing.apps = {{"crm", ""}, {"wiki", "https://g/o/wiki.git"}};
  const std::string dir = Dir();
  stdfs::create_directories(dir);
  ASSERT_TRUE(store::SaveConfig(dir, existing));

  FakeConsole console;  // only orvik-config.yaml and compose.yml: no overwrite question
  CreateOptions options{.dir = dir, .name = "New", .port = 8123, .staging = true};
  ASSERT_TRUE(Create(options, console));
  EXPECT_EQ(console.Output().find("Overwrite"), std::string::npos);
  EXPECT_EQ(console.Output().find("Admin Password"), std::string::npos);
  auto cfg = config::LoadConfig(dir);
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->company, "New");
  EXPECT_EQ(cfg->port, 8123);
  EXPECT_EQ(cfg->environment, "staging");
  EXPECT_EQ(cfg->host_name, "http://old.local");
  EXPECT_EQ(cfg->admin_password, "old-admin");
  EXPECT_EQ(cfg->db_password, "old-db");
  EXPECT_EQ(cfg->db_root_password, "old-root");
  EXPECT_EQ(cfg->image, "old/image");
  EXPECT_EQ(cfg->version, "9.9");
  EXPECT_EQ(cfg->apps, existing.apps);

  options.apps = "hrms";
  options.host_name = "http://new.local";
  options.image = "new/image";
  options.version = "2.0";
  ASSERT_TRUE(Create(options, console));
  cfg = config::LoadConfig(dir);
  EXPECT_EQ(cfg->host_name, "http://new.local");
  EXPECT_EQ(cfg->image, "new/image");
  EXPECT_EQ(cfg->version, "2.0");
  // The apps flag replaces the whole list: "crm" and "wiki" are gone, they are not merged with
  // "hrms".
  EXPECT_EQ(cfg->apps, (config::AppsList{{"hrms", config::GetStandardAppRepo("hrms")}}));
}

// Entries are split at commas and trimmed, and empty ones are dropped. A name without an address
// gets the standard repository; "CRM" keeps its spelling but gets the same repository as "crm".
TEST_F(CreateProjectTest, AppsFlagSyntax) {
  EXPECT_EQ(ParseAppsFlag("hrms, wiki: https://github.com/o/wiki.git ,, CRM"),
            (config::AppsList{{"hrms", config::GetStandardAppRepo("hrms")},
                              {"wiki", "https://github.com/o/wiki.git"},
                              {"CRM", config::GetStandardAppRepo("crm")}}));
  // A colon separates name and address only when an address follows it. "wiki:develop" therefore
  // stays one name with no repository.
  EXPECT_EQ(ParseAppsFlag("wiki:develop"), (config::AppsList{{"wiki:develop", ""}}));
  EXPECT_EQ(ParseAppsFlag("a:https://h/x:y"), (config::AppsList{{"a", "https://h/x:y"}}));
  EXPECT_TRUE(ParseAppsFlag(" , ").empty());
}

// Failures come in two forms: a requested exit code, as for the bad folder name, or a plain error
// whose text the caller gets, as for the other two. The folder checks after the blocks cover all
// three cases together.
TEST_F(CreateProjectTest, FailuresBeforeAnythingIsWritten) {
  {
    FakeConsole console;
    Status s = Create(Flags(Dir("bad|name")), console);
    EXPECT_EQ(ExitOf(s), 1);
    EXPECT_EQ(console.Output() + console.Errors(), "");
  }
  {
    FakeConsole console;
    CreateOptions options = Flags(Dir());
    // Flags already sets local, so this makes two environments at once.
    options.production = true;
    Status s = Create(options, console);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().Text(), "only one of --local, --staging, or --production can be specified");
    EXPECT_EQ(ExitOf(s), std::nullopt);
  }
  {
    FakeConsole console;
    CreateOptions options = Flags(Dir());
    options.port = 70000;
    Status s = Create(options, console);
    ASSERT_FALSE(s);
    // CreateProject puts its own prefix before the text; BuildConfigFromFlags itself says only
    // "port out of range".
    EXPECT_EQ(s.error().Text(), "failed to build configuration: port out of range");
  }
  EXPECT_FALSE(stdfs::exists(Dir()));
  EXPECT_FALSE(stdfs::exists(Dir("bad|name")));
  EXPECT_EQ(wizard_calls_, 0);
}

TEST_F(CreateProjectTest, OverwriteQuestion) {
  const std::string dir = Dir();
  stdfs::create_directories(dir);
  std::ofstream(dir + "/notes.txt") << "mine";
  // The empty string is an input that has already ended, which counts as a refusal just like "n",
  // "no" and a blank line. A refusal writes nothing, so each round finds the folder in the same
  // state.
  for (const std::string answer : {"n\n", "", "no\n", " \n"}) {
    FakeConsole console(answer);
    // Declining is the user's choice and not an error: the status is a success although no project
    // was created.
    ASSERT_TRUE(Create(Flags(dir), console));
    EXPECT_EQ(console.Output(), "Directory is not empty. Overwrite existing files? (y/n): ");
    EXPECT_FALSE(stdfs::exists(dir + "/orvik-config.yaml"));
  }
  // The answer is compared without regard to case, and the full word is accepted as well as "y".
  FakeConsole yes("YES\n");
  ASSERT_TRUE(Create(Flags(dir), yes));
  EXPECT_TRUE(stdfs::exists(dir + "/orvik-config.yaml"));
  // Agreeing to overwrite does not clear the folder: files that do not belong to the project stay.
  EXPECT_TRUE(stdfs::exists(dir + "/notes.txt"));
}

TEST_F(CreateProjectTest, PartialFlagsStartTheWizard) {
  config::Config answer;
  answer.company = "From Wizard";
  answer.host_name = "http://w.local";
  answer.port = 8123;
  answer.environment = "local";
  answer.admin_password = "wizard-pw";
  answer.image = "img";
  answer.version = "1.0.0";
  wizard_result_ = answer;
  FakeConsole console;
  OnTerminal(console);
  // Port and environment are given but no name, so the flags are incomplete and the wizard has to
  // supply the rest.
  CreateOptions options{.dir = Dir("my-shop"),
                        .port = 8123,
                        .local = true,
                        .host_name = "http://ignored",
                        .auto_check_version = true};
  ASSERT_TRUE(Create(options, console));
  EXPECT_EQ(wizard_calls_, 1);
  // The wizard gets the folder name separately from the flags: wizard_name_ is "my-shop" while the
  // name flag stays empty.
  EXPECT_EQ(wizard_name_, "my-shop");
  EXPECT_FALSE(wizard_loaded_.has_value());
  EXPECT_EQ(wizard_flags_.name, "");
  EXPECT_EQ(wizard_flags_.port, 8123);
  EXPECT_TRUE(wizard_flags_.has_port);
  EXPECT_EQ(wizard_flags_.env, "local");
  EXPECT_TRUE(wizard_flags_.auto_check_version);
  EXPECT_FALSE(wizard_flags_.simulation);
  auto cfg = config::LoadConfig(Dir("my-shop"));
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->company, "From Wizard");
  EXPECT_EQ(cfg->host_name, "http://w.local");

  // A port of 0 with company and environment is not enough for the flags.
  CreateOptions no_port{.dir = Dir("other"), .name = "Acme", .local = true};
  FakeConsole again;
  modes_.simulation = true;  // the wizard gets the run mode for its defaults
  ASSERT_TRUE(Create(no_port, again));
  EXPECT_EQ(wizard_calls_, 2);
  EXPECT_TRUE(wizard_flags_.simulation);
  // has_port tells a missing port from a given one, since the port field alone would just read 0.
  EXPECT_FALSE(wizard_flags_.has_port);
  EXPECT_EQ(wizard_flags_.name, "Acme");
}

// An abort is a normal end, with exit code 0 and a farewell. Any other wizard error goes back to
// the caller with its text unchanged, without an exit code and without output. Neither leaves a
// folder.
TEST_F(CreateProjectTest, WizardOutcomes) {
  wizard_result_ = Fail(screens::ErrWizardAborted());
  FakeConsole aborted;
  OnTerminal(aborted);
  Status s = Create({.dir = Dir()}, aborted);
  EXPECT_EQ(ExitOf(s), 0);
  EXPECT_EQ(aborted.Output(), "goodbye\n");
  EXPECT_FALSE(stdfs::exists(Dir()));

  wizard_result_ = Fail("wizard did not complete");
  FakeConsole failed;
  OnTerminal(failed);
  s = Create({.dir = Dir()}, failed);
  ASSERT_FALSE(s);
  EXPECT_EQ(ExitOf(s), std::nullopt);
  EXPECT_EQ(s.error().Text(), "wizard did not complete");
  EXPECT_EQ(failed.Output(), "");
  EXPECT_FALSE(stdfs::exists(Dir()));
}

TEST_F(CreateProjectTest, WithoutATerminalPartialFlagsFailInOneLine) {
  // Input or output not a terminal: no frame is drawn and the user learns what to give.
  for (const auto& [input, output] : {std::pair{false, false}, {true, false}, {false, true}}) {
    FakeConsole console;
    console.SetTerminal(ConsoleStream::kInput, input);
    console.SetTerminal(ConsoleStream::kOutput, output);
    Status s = Create({.dir = Dir(), .port = 8123, .local = true}, console);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().Text(),
              "no terminal for the setup wizard: give --name, --port and one of --local, "
              "--staging or --production, or run orvik new in a terminal");
    EXPECT_EQ(console.Output(), "");
    EXPECT_FALSE(stdfs::exists(Dir()));
  }
  // Checked once after the loop because the counter runs over all three combinations.
  EXPECT_EQ(wizard_calls_, 0);
}

TEST_F(CreateProjectTest, DirectoryAndSaveFailures) {
  // A regular file in the place of a parent folder makes the creation fail whatever rights the
  // user has, so the test also holds when run as root.
  std::ofstream(root_ / "plainfile") << "x";
  FakeConsole mkdir_fails;
  Status s = Create(Flags(Dir("plainfile/shop")), mkdir_fails);
  EXPECT_EQ(ExitOf(s), 1);
  EXPECT_EQ(mkdir_fails.Errors().rfind("Error creating directory: ", 0), 0u)
      << mkdir_fails.Errors();
  EXPECT_TRUE(mkdir_fails.Errors().ends_with("\n"));

  // A folder where the compose file should go cannot be replaced by it.
  stdfs::create_directories(Dir() + "/compose.yml/blocker");
  FakeConsole save_fails;
  s = Create(Flags(Dir()), save_fails);
  EXPECT_EQ(ExitOf(s), 1);
  EXPECT_EQ(save_fails.Errors().rfind("Error saving config: ", 0), 0u) << save_fails.Errors();
  EXPECT_EQ(save_fails.Output(), "");
  auto registry = config::LoadRegistry();
  ASSERT_TRUE(registry);
  // Registration follows a successful save, so neither failed run may leave an entry that points
  // to an unfinished project.
  EXPECT_TRUE(registry->projects.empty());
}

TEST_F(CreateProjectTest, UnusableDirectoryNamesAreRefusedBeforeAnythingIsWritten) {
  // An empty argument (an unset variable in a script) would mean the current folder.
  const std::string cwd = Dir("cwd");
  stdfs::create_directories(cwd);
  std::ofstream(cwd + "/notes.txt") << "mine";
  const stdfs::path before = stdfs::current_path();
  stdfs::current_path(cwd);
  // The "y" is ready on purpose: if the empty name were taken as the current folder, notes.txt
  // would raise the overwrite question and this answer would let files be written there.
  FakeConsole empty("y\n");
  Status s = Create(Flags(""), empty);
  // The working directory belongs to the whole process. It is restored before the first ASSERT,
  // which would leave the test early and strand the later tests in a folder about to be deleted.
  stdfs::current_path(before);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Text(), "project directory cannot be empty");
  EXPECT_EQ(empty.Output(), "");
  // Still just notes.txt: one entry means nothing was added.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(cwd), stdfs::directory_iterator()), 1);

  // The registry keeps the folder's name as text: it must be valid UTF-8 on one line.
  for (const auto& [name, cause] :
       std::vector<std::pair<std::string, std::string>>{{"bad\xff", "not valid UTF-8"},
                                                        {"two\nlines", "contains a line end"},
                                                        {"cr\rname", "contains a line end"}}) {
    FakeConsole console;
    s = Create(Flags(Dir(name)), console);
    ASSERT_FALSE(s) << name;
    EXPECT_TRUE(s.error().Text().starts_with("invalid project directory name "))
        << s.error().Text();
    EXPECT_TRUE(s.error().Text().ends_with(": " + cause)) << s.error().Text();
    EXPECT_FALSE(stdfs::exists(Dir(name)));
  }
  // Only the project's own name counts; a valid one is accepted as before.
  FakeConsole fine;
  ASSERT_TRUE(Create(Flags(Dir("caf\xc3\xa9")), fine));
  EXPECT_TRUE(stdfs::exists(Dir("caf\xc3\xa9") + "/orvik-config.yaml"));
  EXPECT_EQ(wizard_calls_, 0);
}

// Treating an unreadable configuration as absent would generate new database passwords and
// overwrite the old ones. The command has to stop instead and leave the file byte for byte as it
// was, for each of the three formats.
TEST_F(CreateProjectTest, ADamagedConfigurationStopsTheCommandAndStaysAsItWas) {
  struct Case {
    const char* file;
    std::string data;
  };
  // Each file is broken in the way of its format: an unclosed YAML list, a JSON object cut off
  // after a comma, and a port that is not a number.
  for (const Case& c : {Case{"orvik-config.yaml", "company: Old\ndb_password: [unclosed\n"},
                        Case{"orvik-config.json", "{\"db_password\": \"keep\","},
                        Case{"orvik-config.txt", "db_password=keep\nport=eighty\n"}}) {
    SCOPED_TRACE(c.file);
    const std::string dir = Dir(std::string("damaged-") + c.file);
    stdfs::create_directories(dir);
    std::ofstream(dir + "/" + c.file) << c.data;
    FakeConsole console;
    Status s = Create(Flags(dir), console);
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().Text().starts_with("failed to load " + dir + "/" + c.file + ": "))
        << s.error().Text();
    EXPECT_EQ(*fs::ReadFile(dir + "/" + c.file), c.data);
    EXPECT_FALSE(stdfs::exists(dir + "/compose.yml"));
    // For the JSON and text formats a new YAML file would be a second configuration beside the
    // damaged one. The YAML case is left out because there the file is the damaged one itself.
    if (c.file != std::string("orvik-config.yaml")) {
      EXPECT_FALSE(stdfs::exists(dir + "/orvik-config.yaml"));
    }
  }
  // The wizard is not started on a damaged configuration either.
  FakeConsole wizard;
  OnTerminal(wizard);
  // Reuses the folder the loop left behind, so the loop has to run first.
  CreateOptions partial{.dir = Dir("damaged-orvik-config.yaml"), .local = true};
  ASSERT_FALSE(Create(partial, wizard));
  EXPECT_EQ(wizard_calls_, 0);

  // A hand-written line longer than 64 KiB does not hide the database password after it.
  const std::string dir = Dir("long-line");
  stdfs::create_directories(dir);
  // The comment line has 70 * 1024 = 71680 characters, above the 65536 of 64 KiB. A reader that
  // stopped there would miss both passwords, and new ones would be generated.
  std::ofstream(dir + "/orvik-config.txt") << "# " << std::string(std::size_t{70} * 1024, 'x')
                                           << "\ndb_password=keep-db\ndb_root_password=keep-root\n";
  FakeConsole console;
  ASSERT_TRUE(Create(Flags(dir), console));
  auto cfg = config::LoadConfig(dir);
  ASSERT_TRUE(cfg);
  EXPECT_EQ(cfg->db_password, "keep-db");
  EXPECT_EQ(cfg->db_root_password, "keep-root");
}

TEST_F(CreateProjectTest, LeftoversOfAnInterruptedSaveAreIgnoredAndRemoved) {
  const std::string dir = Dir();
  stdfs::create_directories(dir);
  config::Config existing{.company = "Old", .port = 7000, .admin_password = "old-admin"};
  ASSERT_TRUE(store::SaveConfig(dir, existing));
  // The pattern is a leading dot, the name of a file the project saves, ".tmp-" and exactly six
  // letters or digits.
  const std::vector<std::string> leftovers = {".orvik-config.yaml.tmp-Ab3xYz",
                                              ".compose.yml.tmp-012345"};
  for (const std::string& name : leftovers) std::ofstream(dir + "/" + name) << "half";
  EXPECT_FALSE(IsNotEmpty(dir));
  FakeConsole console;  // no answer to give: a question would end the command
  ASSERT_TRUE(Create(Flags(dir), console));
  EXPECT_EQ(console.Output().find("Overwrite"), std::string::npos) << console.Output();
  for (const std::string& name : leftovers) EXPECT_FALSE(stdfs::exists(dir + "/" + name)) << name;
  EXPECT_EQ(config::LoadConfig(dir)->company, "Acme");

  // Names that only look similar are the user's.
  for (const char* name : {".notes.txt.tmp-Ab3xYz", ".orvik-config.yaml.tmp-abc",
                           "orvik-config.yaml.tmp-Ab3xYz", ".compose.yml.tmp-Ab3xYz7"}) {
    SCOPED_TRACE(name);
    std::ofstream(dir + "/" + name) << "x";
    EXPECT_TRUE(IsNotEmpty(dir));
    // Removed again so that the next name is judged alone; otherwise the first one would make the
    // folder count as not empty for all that follow.
    stdfs::remove(dir + "/" + name);
  }
}

// The registry is a convenience beside the project: failing to write or read it neither fails the
// command nor prints an error.
TEST_F(CreateProjectTest, RegistryTroubleDoesNotStopTheProject) {
  std::ofstream(root_ / "config-file") << "x";
  // The configuration home is now a regular file, so no folder for the registry can be created
  // below it.
  env_.Set("XDG_CONFIG_HOME", (root_ / "config-file").string());
  FakeConsole console;
  ASSERT_TRUE(Create(Flags(Dir()), console));
  EXPECT_TRUE(stdfs::exists(Dir() + "/orvik-config.yaml"));
  EXPECT_EQ(console.Errors(), "");

  env_.Set("XDG_CONFIG_HOME", (root_ / "home" / ".config").string());
  stdfs::create_directories(root_ / "home/.config/orvik-manager");
  std::ofstream(root_ / "home/.config/orvik-manager/projects.json") << "{damaged";
  ASSERT_TRUE(Create(Flags(Dir("second")), console));
  auto damaged = fs::ReadFile((root_ / "home/.config/orvik-manager/projects.json").string());
  // The damaged registry is not replaced by a new one holding only "second", which would lose the
  // entries it still contains.
  EXPECT_EQ(*damaged, "{damaged");
}

// The token and key are stored after the project is created and before provisioning. The second
// run then shows that a missing key only warns: provisioning still happens and the earlier path is
// kept.
TEST_F(CreateProjectTest, RunStoresTokenAndKeyThenProvisions) {
  stdfs::create_directories(root_ / "home/.ssh");
  FakeConsole console;
  CreateOptions options = Flags(Dir());
  options.run = true;
  options.github_token = "ghp_secret";
  options.ssh_key = "~/.ssh";
  modes_.dry_run = true;
  ASSERT_TRUE(Create(options, console));
  const std::string ssh = (root_ / "home/.ssh").string();
  EXPECT_EQ(console.Output(), "\n✓ Project created at " + Dir() +
                                  "\n✓ GitHub token saved.\n✓ SSH key path saved: " + ssh + "\n");
  EXPECT_EQ(apps::LoadDecryptedToken(), "ghp_secret");
  // The tilde is expanded before saving, so the stored path no longer depends on HOME. A folder is
  // accepted as well as a key file.
  EXPECT_EQ(config::GetSSHKeyPath(), ssh);
  EXPECT_EQ(provision_calls_, 1);
  EXPECT_EQ(provision_dir_, Dir());
  EXPECT_TRUE(provision_dry_run_);

  modes_.dry_run = false;
  options.github_token.clear();
  options.ssh_key = "~/missing-key";
  FakeConsole missing;
  // The folder now holds only the project's own files, so this second run asks no overwrite
  // question.
  ASSERT_TRUE(Create(options, missing));
  EXPECT_EQ(missing.Errors(), "Warning: SSH key path does not exist: " +
                                  (root_ / "home/missing-key").string() + "\n");
  EXPECT_EQ(provision_calls_, 2);
  EXPECT_FALSE(provision_dry_run_);
  EXPECT_EQ(config::GetSSHKeyPath(), ssh);
}

TEST_F(CreateProjectTest, RunFailuresAndIgnoredFlags) {
  CreateOptions options = Flags(Dir());
  options.github_token = "ghp_unused";
  // A path that exists, so the only reason for it not to be saved is that run is off.
  options.ssh_key = "/";
  FakeConsole no_run;
  ASSERT_TRUE(Create(options, no_run));
  EXPECT_EQ(provision_calls_, 0);
  EXPECT_FALSE(stdfs::exists(apps::GetTokenFilePath()));
  EXPECT_FALSE(stdfs::exists(config::SSHKeyPathFile()));

  // The token file's place is taken by a folder: a warning, and provisioning still runs.
  stdfs::create_directories(apps::GetTokenFilePath() + "/x");
  options.run = true;
  options.ssh_key.clear();
  provision_result_ = Fail("docker is not installed");
  FakeConsole failing;
  Status s = Create(options, failing);
  EXPECT_EQ(ExitOf(s), 1);
  EXPECT_EQ(failing.Errors().rfind("Warning: failed to save GitHub token: ", 0), 0u)
      << failing.Errors();
  // The provisioning error ends up on the error stream after the token warning, and the status
  // carries only exit code 1.
  EXPECT_TRUE(failing.Errors().ends_with("Provisioning failed: docker is not installed\n"));
  EXPECT_EQ(provision_calls_, 1);
}

TEST_F(CreateProjectTest, DirectoryHelpers) {
  // The characters are refused anywhere in the path, not just in its last part: "dir?/x" fails
  // because of its parent.
  for (const char* bad : {"a<b", "a>b", "x/a|b", "*", "what?", "dir?/x"}) {
    EXPECT_TRUE(IsInvalidDirName(bad)) << bad;
  }
  for (const char* good : {"shop", "./my shop", "~/x", "a:b", "[x]"}) {
    EXPECT_FALSE(IsInvalidDirName(good)) << good;
  }

  const std::string dir = Dir("probe");
  EXPECT_FALSE(IsNotEmpty(dir));  // missing
  stdfs::create_directories(dir);
  EXPECT_FALSE(IsNotEmpty(dir));
  // The configuration in its three formats, both compose names and the marker file count as the
  // project's own, so a folder holding only these can be used again without a question.
  for (const char* own : {"orvik-config.yaml", "orvik-config.json", "orvik-config.txt",
                          "compose.yml", "docker-compose.yml", ".site-initialized"}) {
    std::ofstream(dir + "/" + own) << "x";
  }
  EXPECT_FALSE(IsNotEmpty(dir));
  std::ofstream(dir + "/Compose.yml") << "x";  // names compare exactly
  EXPECT_TRUE(IsNotEmpty(dir));
  EXPECT_FALSE(IsNotEmpty(dir + "/Compose.yml"));  // a file

  const std::string home = (root_ / "home").string();
  EXPECT_EQ(fs::ExpandTilde("~"), home);
  EXPECT_EQ(fs::ExpandTilde("~/.ssh/id_rsa"), home + "/.ssh/id_rsa");
  // A backslash after the tilde is taken as a separator and comes out as "/".
  EXPECT_EQ(fs::ExpandTilde("~\\keys"), home + "/keys");
  // Only a tilde that stands alone or before a separator means the home folder. "~other" and a
  // tilde inside a path stay as they are.
  EXPECT_EQ(fs::ExpandTilde("~other/.ssh"), "~other/.ssh");
  EXPECT_EQ(fs::ExpandTilde("/abs/~/x"), "/abs/~/x");
}

}  // namespace
}  // namespace orvik::project

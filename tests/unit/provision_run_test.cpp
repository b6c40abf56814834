// The provisioning run against the recording fake runner: exact command lines per mode, the
// questions, the failure texts and the early stops.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "apps/token.h"
#include "provision_test_support.h"

namespace orvik::provision::testing {
namespace {

using fakes::FakeRunner;
using Lines = std::vector<std::string>;

const std::string kExec = "docker compose exec -T backend ";
const std::string kBench = kExec + "bench ";
// The database probe: its password travels in MYSQL_PWD, forwarded by name.
const std::string kPwExec = "docker compose exec -T -e MYSQL_PWD backend ";
const std::string kVersionProbe =
    kExec + "python -c import frappe; print(frappe.__version__.split('.')[0])";
const std::string kSiteProbe = kExec + "test -f sites/frontend/site_config.json";
const Lines kPreflight = {"docker compose version", "docker info", "docker compose up -d"};
// A production project's framework sources are only in the backend container: right after the
// start they are read there (the fake answers empty files, which need no patch).
const std::string kFramework = "/home/frappe/frappe-bench/apps/frappe/frappe/";
const std::string kWizardFile = kFramework + "desk/page/setup_wizard/setup_wizard.js";
const Lines kPatchReads = {kExec + "cat " + kWizardFile, kExec + "cat " + kFramework + "hooks.py",
                           kExec + "cat " + kFramework + "public/js/frappe/desk.js"};

// The locale calls after "--site frontend ", in order.
const Lines kLocaleCalls = {
    "set-config lang vi",
    "set-config host_name https://erp.example.com:8443",
    "execute frappe.get_doc('System Settings', 'System Settings').update({'language': 'vi', "
    "'country': 'Vietnam', 'time_zone': 'Asia/Ho_Chi_Minh', 'currency': 'VND', 'date_format': "
    "'dd-mm-yyyy', 'first_day_of_the_week': 'Monday'}).save()",
    "execute frappe.db.set_value('User', 'Administrator', 'language', 'vi')",
    "execute frappe.db.sql('UPDATE tabLanguage SET enabled = 0')",
    "execute frappe.db.sql(\"UPDATE tabLanguage SET enabled = 1 WHERE name in ('en', 'vi')\")",
    "execute frappe.db.set_value('Language', 'vi', {'date_format': 'dd-mm-yyyy', 'time_format': "
    "'HH:mm', 'number_format': '#,###.##', 'first_day_of_the_week': 'Monday'})",
    "execute frappe.db.commit()",
    "execute frappe.clear_cache()",
};

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Lines Prefixed(const std::string& prefix, const Lines& lines) {
  Lines out;
  for (const auto& line : lines) out.push_back(prefix + line);
  return out;
}

std::string Slurp(const stdfs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

const Command* Find(const FakeRunner& runner, const std::string& line) {
  for (const Command& command : runner.Commands()) {
    if (command.Line() == line) return &command;
  }
  return nullptr;
}

class ProvisionTest : public ProjectFixture {
 protected:
  // A first run's answers: the version probe says 15, the site does not exist yet.
  void FirstRunAnswers() {
    runner_->Respond(kVersionProbe, FakeRunner::Output("15\n"));
    runner_->Respond(kSiteProbe, FakeRunner::Exit(1));
    runner_->Respond("test -f", FakeRunner::Exit(1));
  }
};

TEST_F(ProvisionTest, FirstRunInTheContainerRunsEveryStepInOrder) {
  AddTool("docker");
  WriteProject({{"hrms", ""}, {"custom", "https://git.example.com/acme/custom.git"}},
               "https://erp.example.com:8443");
  FirstRunAnswers();
  ASSERT_TRUE(Provision()) << out_.str();

  Lines expected = Concat({
      kPreflight,
      kPatchReads,
      {kPwExec + "mariadb-admin ping -h mariadb -u root", kSiteProbe,
       kBench + "new-site frontend --db-root-password rootpw --db-password dbpw "
                "--admin-password adminpw --mariadb-user-host-login-scope % --force",
       kBench + "--site frontend enable-scheduler", kBench + "--site frontend install-app erpnext",
       kVersionProbe, "git ls-remote https://github.com/frappe/hrms.git",
       kBench + "get-app --branch version-16 hrms https://github.com/frappe/hrms.git",
       kBench + "--site frontend install-app hrms",
       "git ls-remote https://git.example.com/acme/custom.git",
       kBench + "get-app --branch version-15 custom https://git.example.com/acme/custom.git",
       kBench + "--site frontend install-app custom", kBench + "--site frontend migrate"},
      Prefixed(kBench + "--site frontend ", kLocaleCalls),
      {kExec + "ln -s -f frontend sites/erp.example.com",
       "docker compose restart backend websocket queue-short queue-long scheduler"},
  });
  EXPECT_EQ(runner_->Lines(), expected);
  EXPECT_EQ(Slurp(root_ / "project" / ".site-initialized"), "1");
  EXPECT_EQ(stdfs::status(root_ / "project" / ".site-initialized").permissions(),
            stdfs::perms(0644));
  EXPECT_TRUE(ProjectHas("compose.yml"));
  EXPECT_TRUE(ProjectHas("Dockerfile"));
  // The patches read the container's files: no wait for the host, no warning.
  EXPECT_EQ(pauses_, 0);
  EXPECT_EQ(out_.str().find("Warning"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("Creating site name symlink for domain alias: erp.example.com -> "
                            "frontend...\n"),
            std::string::npos);
  EXPECT_EQ(out_.str().find("rootpw"), std::string::npos);
}

TEST_F(ProvisionTest, StreamsFollowEachStep) {
  AddTool("docker");
  WriteProject({{"hrms", ""}});
  FirstRunAnswers();
  ASSERT_TRUE(Provision());
  const Command* preflight = Find(*runner_, "docker info");
  ASSERT_NE(preflight, nullptr);
  EXPECT_EQ(preflight->dir, "");
  EXPECT_EQ(preflight->out, Stream::kNull);
  const Command* up = Find(*runner_, "docker compose up -d");
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->dir, Dir());
  EXPECT_EQ(up->out, Stream::kInherit);
  EXPECT_EQ(up->err, Stream::kTee);
  const Command* scheduler = Find(*runner_, kBench + "--site frontend enable-scheduler");
  ASSERT_NE(scheduler, nullptr);
  EXPECT_EQ(scheduler->err, Stream::kNull);
  const Command* migrate = Find(*runner_, kBench + "--site frontend migrate");
  ASSERT_NE(migrate, nullptr);
  EXPECT_EQ(migrate->err, Stream::kInherit);
  const Command* ls_remote = Find(*runner_, "git ls-remote https://github.com/frappe/hrms.git");
  ASSERT_NE(ls_remote, nullptr);
  EXPECT_EQ(ls_remote->env, Lines{"GIT_TERMINAL_PROMPT=0"});
}

TEST_F(ProvisionTest, BenchOnThePathRunsBenchAndTheProbeHere) {
  AddTool("docker");
  AddTool("bench");
  WriteProject({}, "localhost:8080");
  FirstRunAnswers();
  ASSERT_TRUE(Provision());
  Lines expected = Concat({
      kPreflight,
      kPatchReads,
      {"mysqladmin ping -h 127.0.0.1 -u root", "test -f sites/frontend/site_config.json",
       "bench new-site frontend --db-root-password rootpw --db-password dbpw --admin-password "
       "adminpw --mariadb-user-host-login-scope % --force",
       "bench --site frontend enable-scheduler", "bench --site frontend install-app erpnext",
       kVersionProbe, "bench --site frontend migrate"},
  });
  Lines locale = Prefixed("bench --site frontend ", kLocaleCalls);
  locale[1] = "bench --site frontend set-config host_name localhost:8080";
  expected = Concat({expected, locale});
  // No apps: no restart; "localhost" makes no alias.
  EXPECT_EQ(runner_->Lines(), expected);
}

TEST_F(ProvisionTest, SimulationModeSkipsWaitsPatchesLocaleAndRestarts) {
  AddTool("docker");
  modes_.simulation = true;
  WriteProject({{"hrms", ""}, {"CRM", ""}, {"own", "https://git.example.com/own.git#dev"}},
               "erp.example.com");
  ASSERT_TRUE(Provision());
  EXPECT_EQ(runner_->Lines(),
            Concat({kPreflight,
                    {"bench new-site frontend --db-root-password rootpw --db-password dbpw "
                     "--admin-password adminpw --mariadb-user-host-login-scope % --force",
                     "bench --site frontend install-app erpnext",
                     "bench get-app --resolve-deps --branch version-16 hrms "
                     "https://github.com/frappe/hrms.git",
                     "bench --site frontend install-app hrms",
                     // Capitals: the same repository, but the detected branch.
                     "bench get-app --resolve-deps --branch version-16 CRM "
                     "https://github.com/frappe/crm.git",
                     "bench --site frontend install-app CRM",
                     "bench get-app --resolve-deps own https://git.example.com/own.git#dev",
                     "bench --site frontend install-app own", "bench --site frontend migrate"}}));
  EXPECT_EQ(pauses_, 0);
  EXPECT_TRUE(ProjectHas(".site-initialized"));
  // The injector's bench copy is never written beside docker.
  EXPECT_FALSE(stdfs::exists(root_ / "bin" / "bench"));
}

TEST_F(ProvisionTest, SimulationModeWithoutBenchFails) {
  AddTool("docker");
  // No temporary folder can be made, so the injector has nowhere to put its bench copy.
  env_.Set("TMPDIR", (root_ / "missing").string());
  modes_.simulation = true;
  WriteProject({});
  auto status = Provision();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "bench not found in PATH");
  EXPECT_FALSE(ProjectHas(".site-initialized"));
}

TEST_F(ProvisionTest, AppBranchAndRepositoryRules) {
  AddTool("docker");
  env_.Set("ORVIK_GITHUB_HOST", "github.com");
  WriteProject({{"slides", ""},
                {"Payments", ""},
                {"unknown_app", ""},
                {"pinned", "https://git.example.com/pinned.git#v2"}});
  FirstRunAnswers();
  ASSERT_TRUE(Provision());
  Lines get_apps;
  for (const auto& line : runner_->Lines()) {
    if (line.starts_with(kBench + "get-app")) get_apps.push_back(line.substr(kBench.size()));
  }
  EXPECT_EQ(get_apps, (Lines{
                          "get-app --branch develop slides https://github.com/frappe/slides.git",
                          "get-app --branch version-15 Payments "
                          "https://github.com/frappe/payments.git",
                          "get-app --branch version-15 unknown_app",
                          "get-app pinned https://git.example.com/pinned.git#v2",
                      }));
  // The access test lists the repository itself, without the branch suffix.
  EXPECT_NE(Find(*runner_, "git ls-remote https://git.example.com/pinned.git"), nullptr);
}

// The stored token reaches git in the environment of bench's container (forwarded by name):
// never in an argv, which every local user can read, nor in the clone's remote.
TEST_F(ProvisionTest, StoredTokenReachesGitThroughTheEnvironmentOnly) {
  AddTool("docker");
  ASSERT_TRUE(apps::SaveEncryptedToken("ghp_secret"));
  WriteProject({{"private", "git@github.com:acme/private"}});
  FirstRunAnswers();
  ASSERT_TRUE(Provision());
  const std::string url = "https://github.com/acme/private.git";
  const std::vector<std::string> token_env = {
      "GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=http.https://github.com/.extraheader",
      "GIT_CONFIG_VALUE_0=AUTHORIZATION: basic eC1hY2Nlc3MtdG9rZW46Z2hwX3NlY3JldA=="};
  const Command* get_app = Find(*runner_,
                                "docker compose exec -T -e GIT_CONFIG_COUNT -e GIT_CONFIG_KEY_0 -e "
                                "GIT_CONFIG_VALUE_0 backend bench get-app --branch version-15 "
                                "private " +
                                    url);
  ASSERT_NE(get_app, nullptr);
  EXPECT_EQ(get_app->env, token_env);
  const Command* access = Find(*runner_, "git ls-remote " + url);
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->env.back(), token_env.back());
  // What bench echoes about the clone reaches the console with the token masked.
  EXPECT_EQ(get_app->redact, std::vector<std::string>{"ghp_secret"});
  for (const std::string& line : runner_->Lines()) {
    EXPECT_EQ(line.find("ghp_secret"), std::string::npos) << line;
  }
  EXPECT_EQ(out_.str().find("ghp_secret"), std::string::npos);
  EXPECT_EQ(err_.str().find("ghp_secret"), std::string::npos);
}

TEST_F(ProvisionTest, FailureTexts) {
  struct Case {
    std::string name;
    std::string command;  // the command that fails
    FakeRunner::Reply reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"compose", "docker compose version", FakeRunner::Exit(1),
       "docker compose is not available (run 'docker compose version' to verify)"},
      {"daemon", "docker info", FakeRunner::Exit(1), "Docker daemon is not running"},
      {"up", "docker compose up -d", FakeRunner::Exit(1, "", "network not found\n"),
       "docker compose up failed: exit status 1"},
      {"new-site", kBench + "new-site", FakeRunner::Exit(2),
       "bench new-site failed: exit status 2"},
      {"erpnext", kBench + "--site frontend install-app erpnext", FakeRunner::Exit(1),
       "bench install-app erpnext failed: exit status 1"},
      {"get-app", kBench + "get-app", FakeRunner::Exit(1),
       "bench get-app hrms failed: exit status 1"},
      {"resolve", "git ls-remote", FakeRunner::Exit(128),
       "failed to resolve repository URL for app hrms: repository access failed and no GitHub "
       "token is configured. Use 'orvik github login' to set a token"},
      {"migrate", kBench + "--site frontend migrate", FakeRunner::Exit(1),
       "bench migrate failed: exit status 1"},
  };
  AddTool("docker");
  WriteProject({{"hrms", ""}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRunner();
    runner_->Respond(c.command, c.reply);
    FirstRunAnswers();
    auto status = Provision();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Text(), c.error);
    EXPECT_FALSE(ProjectHas(".site-initialized"));
  }
  // The install-app of an app is not checked.
  ResetRunner();
  runner_->Respond(kBench + "--site frontend install-app hrms", FakeRunner::Exit(1));
  FirstRunAnswers();
  EXPECT_TRUE(Provision());
}

TEST_F(ProvisionTest, PreflightAndConfigurationErrors) {
  auto status = Provision();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "no configuration found: file does not exist");
  WriteProject({});
  status = Provision();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "docker not found in PATH");
  EXPECT_TRUE(runner_->Lines().empty());
}

TEST_F(ProvisionTest, DryRunPrintsTheListingOnly) {
  std::ofstream(root_ / "project" / "orvik-config.txt")
      << "company=Acme\nport=8080\nhost_name=erp.example.com\n"
         "apps=hrms, own:https://user:pw@git.example.com/own.git\n";
  ASSERT_TRUE(Provision(DryRun::kYes));
  EXPECT_TRUE(runner_->Lines().empty());
  EXPECT_FALSE(ProjectHas("compose.yml"));
  EXPECT_FALSE(ProjectHas("Dockerfile"));
  const std::string exec = "docker compose exec -T backend bench ";
  std::string expected =
      "Running dry-run provisioning:\ndocker compose up -d\n" + exec +
      "new-site frontend --admin-password <from config>\n" + exec +
      "--site frontend install-app erpnext\n" + exec + "get-app --resolve-deps hrms\n" + exec +
      "--site frontend install-app hrms\n" + exec +
      "get-app --resolve-deps own https://user:***@git.example.com/own.git\n" + exec +
      "--site frontend install-app own\n" + exec + "--site frontend migrate\n" + exec +
      "--site frontend set-config lang vi\n" + exec +
      "--site frontend execute \"frappe.get_doc('System Settings', 'System "
      "Settings').update({'language': 'vi', 'country': 'Vietnam', 'time_zone': "
      "'Asia/Ho_Chi_Minh', 'currency': 'VND'}).save()\"\n" +
      exec + "--site frontend execute \"frappe.db.sql('UPDATE tabLanguage SET enabled = 0')\"\n" +
      exec +
      "--site frontend execute \"frappe.db.sql(\\\"UPDATE tabLanguage SET enabled = 1 WHERE name "
      "in ('en', 'vi')\\\")\"\n" +
      exec +
      "--site frontend execute \"frappe.db.set_value('Language', 'vi', {'date_format': "
      "'dd-mm-yyyy', 'time_format': 'HH:mm', 'number_format': '#,###.##', "
      "'first_day_of_the_week': 'Monday'})\"\n" +
      exec + "--site frontend execute \"frappe.db.commit()\"\n" + exec +
      "--site frontend execute \"frappe.clear_cache()\"\n";
  EXPECT_EQ(out_.str(), expected);
}

TEST_F(ProvisionTest, MarkerPresentStopsAfterThePatches) {
  AddTool("docker");
  WriteProject({{"hrms", ""}}, "", /*auto_check_version=*/true);
  std::ofstream(root_ / "project" / ".site-initialized") << "1";
  ASSERT_TRUE(Provision());
  // The patches (enabling reads hooks.py and desk.js too), then nothing: no bench, no output.
  EXPECT_EQ(runner_->Lines(), Concat({kPreflight, kPatchReads}));
  EXPECT_EQ(pauses_, 0);
  EXPECT_EQ(out_.str(), "");
}

class ImageFallbackTest : public ProvisionTest {
 protected:
  void SetUp() override {
    ProvisionTest::SetUp();
    AddTool("docker");
    WriteProject({});
    std::ofstream(root_ / "project" / ".site-initialized") << "1";
  }
  static constexpr const char* kQuestion =
      "Image access denied or not found. Would you like to build the image instead? (y/n): ";
};

TEST_F(ImageFallbackTest, OfferedOnImageMarkersOnly) {
  struct Case {
    std::string err;
    bool offered;
  };
  const std::vector<Case> cases = {
      {"Error response: pull access denied for x", true},
      {"repository does not exist", true},
      {"MANIFEST for x:1.0.0 Not Found", true},
      {"Image ghcr.io/x NOT FOUND", true},
      {"No such image: x", true},
      {"unauthorized: authentication required", true},
      {"run 'docker login' first", true},
      {"network orvik not found", false},
      {"manifest invalid", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    ResetRunner();
    runner_->Respond("docker compose up -d", FakeRunner::Exit(1, "", c.err), 1);
    out_.str("");
    auto status = Provision(DryRun::kNo, "n\n");
    EXPECT_EQ(out_.str().starts_with(kQuestion), c.offered);
    if (c.offered) {
      EXPECT_TRUE(status);
      EXPECT_EQ(out_.str(), kQuestion);  // declined: nothing more at all
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().Text(), "docker compose up failed: exit status 1");
    }
    EXPECT_EQ(runner_->Lines(), kPreflight);
  }
}

TEST_F(ImageFallbackTest, AnswersDecide) {
  struct Case {
    std::string input;
    Lines after;  // commands after the failed first start
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", {}, "docker compose up failed: exit status 1"},
      {"  \n", {}, ""},
      {"nope", {}, ""},
      {" Yes\n", Concat({{"docker compose build", "docker compose up -d"}, kPatchReads}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ResetRunner();
    runner_->Respond("docker compose up -d", FakeRunner::Exit(1, "", "pull access denied"), 1);
    auto status = Provision(DryRun::kNo, c.input);
    EXPECT_EQ(runner_->Lines(), Concat({kPreflight, c.after}));
    EXPECT_EQ(status ? "" : status.error().Text(), c.error);
  }
  // Accepted, then the build fails / the second start fails.
  for (const auto& [failing, error] : std::vector<std::pair<std::string, std::string>>{
           {"docker compose build", "docker compose build failed: exit status 1"},
           {"docker compose up -d", "docker compose up retry failed: exit status 1"}}) {
    ResetRunner();
    runner_->Respond("docker compose up -d", FakeRunner::Exit(1, "", "pull access denied"), 1);
    runner_->Respond(failing, FakeRunner::Exit(1));
    auto status = Provision(DryRun::kNo, "y");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Text(), error);
  }
}

class DatabaseWaitTest : public ProvisionTest {
 protected:
  void SetUp() override {
    ProvisionTest::SetUp();
    AddTool("docker");
    WriteProject({});
    FirstRunAnswers();
  }
  const std::string kPing = kPwExec + "mariadb-admin ping";
  const std::string kQuestion =
      "Database root access denied. This usually happens when a database volume from a "
      "previous installation exists with a different password.\nWould you like to recreate the "
      "database volume? (y/n): ";
};

TEST_F(DatabaseWaitTest, DeniedOnTheFirstProbeAsksAtOnce) {
  runner_->Respond(kPing, FakeRunner::Exit(1, "", "error: 'Access denied for user 'root'"), 1);
  runner_->Respond(kPing, FakeRunner::Exit(1), 2);
  ASSERT_TRUE(Provision(DryRun::kNo, "y\n"));
  Lines lines = runner_->Lines();
  auto down = std::find(lines.begin(), lines.end(), "docker compose down -v");
  ASSERT_NE(down, lines.end());
  // Before removing anything: whose containers (and so volumes) these are.
  EXPECT_EQ(*(down - 1), "docker compose ps -a -q");
  EXPECT_EQ(*(down - 2), kPing + " -h mariadb -u root");
  EXPECT_EQ(*(down + 1), "docker compose up -d");
  // The second wait: two failures (ignored markers) then ready.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), kPing + " -h mariadb -u root"), 4);
  EXPECT_EQ(pauses_, 2);  // two probe pauses; the patches never wait
  const std::string out = out_.str();
  EXPECT_NE(out.find("Waiting for MariaDB container to be ready...\n" + kQuestion +
                     "Stopping containers and removing volumes...\nRestarting containers...\n"
                     "Waiting for the new MariaDB container to be ready...\n"),
            std::string::npos)
      << out;
}

TEST_F(DatabaseWaitTest, DeclinedOrUnansweredAborts) {
  for (const std::string input : {"", "n\n"}) {
    ResetRunner();
    FirstRunAnswers();
    runner_->Respond(kPing, FakeRunner::Exit(1, "ERROR 1045 (28000)"));
    auto status = Provision(DryRun::kNo, input);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Text(), "provisioning aborted: database root access denied");
    auto lines = runner_->Lines();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "docker compose down -v"), lines.end());
  }
}

TEST_F(DatabaseWaitTest, RestartFailureAfterRemovingVolumes) {
  runner_->Respond(kPing, FakeRunner::Exit(1, "Access denied"), 1);
  runner_->Respond("docker compose up -d", FakeRunner::Reply{}, 1);
  runner_->Respond("docker compose up -d", FakeRunner::Exit(1));
  auto status = Provision(DryRun::kNo, "y");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "failed to restart containers: exit status 1");
}

TEST_F(DatabaseWaitTest, SilentDatabaseGivesUpAfterSixtyProbesAndGoesOn) {
  runner_->Respond(kPing, FakeRunner::Exit(1, "", "Can't connect"));
  ASSERT_TRUE(Provision());
  auto lines = runner_->Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.starts_with(kPing); }),
            60);
  EXPECT_EQ(pauses_, 59);
  EXPECT_NE(Find(*runner_, kBench + "--site frontend migrate"), nullptr);
}

TEST_F(DatabaseWaitTest, LiveProgressOnATerminalIsOneLineErasedAtTheEnd) {
  runner_->Respond(kPing, FakeRunner::Exit(1), 2);
  console_.SetInput("");
  ASSERT_TRUE(RunProvisioning(Deps(*runner_), DryRun::kNo, Options{.live_progress = true}));
  // The seconds depend on the machine's speed; the shape of the line does not.
  const std::string out = std::regex_replace(out_.str(), std::regex("[0-9]+s elapsed"), "Ns");
  EXPECT_NE(out.find("Waiting for MariaDB container to be ready...\n"
                     "\r\x1b[KWaiting for MariaDB (attempt 1/60, Ns)"
                     "\r\x1b[KWaiting for MariaDB (attempt 2/60, Ns)"
                     "\r\x1b[KWaiting for MariaDB (attempt 3/60, Ns)"
                     "\r\x1b[KEnabling scheduler for the site...\n"),
            std::string::npos)
      << out;
}

TEST_F(DatabaseWaitTest, MysqladminFallbackInTheContainer) {
  runner_->Respond(kPing, FakeRunner::Exit(126, "",
                                           "exec: \"mariadb-admin\": executable file not "
                                           "found in $PATH"));
  ASSERT_TRUE(Provision());
  auto lines = runner_->Lines();
  const size_t probe = kPreflight.size() + kPatchReads.size();
  ASSERT_GT(lines.size(), probe + 2);
  EXPECT_EQ(lines[probe], kPing + " -h mariadb -u root");
  EXPECT_EQ(lines[probe + 1], kPwExec + "mysqladmin ping -h mariadb -u root");
  EXPECT_EQ(lines[probe + 2], kSiteProbe);
}

TEST_F(DatabaseWaitTest, ExistingSiteIsBackedUpBeforeItIsReplaced) {
  ResetRunner();
  runner_->Respond(kVersionProbe, FakeRunner::Output("15\n"));
  ASSERT_TRUE(Provision());
  auto lines = runner_->Lines();
  auto probe = std::find(lines.begin(), lines.end(), kSiteProbe);
  ASSERT_NE(probe, lines.end());
  EXPECT_EQ(*(probe + 1), kBench + "--site frontend backup");
  EXPECT_TRUE((probe + 2)->starts_with(kBench + "new-site"));

  stdfs::remove(root_ / "project" / ".site-initialized");
  ResetRunner();
  runner_->Respond(kBench + "--site frontend backup", FakeRunner::Exit(1));
  auto status = Provision();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(),
            "failed to back up the existing site before re-creating it: exit status 1");
  lines = runner_->Lines();
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.starts_with(kBench + "new-site");
  }));
}

TEST_F(ProvisionTest, AliasOnHostSitesFolderAndUnsafeHostNames) {
  AddTool("docker");
  stdfs::create_directories(root_ / "project" / "sites");
  WriteProject({}, "http://erp.example.com/shop");
  FirstRunAnswers();
  ASSERT_TRUE(Provision());
  EXPECT_EQ(stdfs::read_symlink(root_ / "project/sites/erp.example.com"), "frontend");
  EXPECT_EQ(Find(*runner_, kExec + "ln -s -f frontend sites/erp.example.com"), nullptr);

  ResetRunner();
  FirstRunAnswers();
  stdfs::remove(root_ / "project" / ".site-initialized");
  WriteProject({}, "..");
  err_.str("");
  ASSERT_TRUE(Provision());
  EXPECT_EQ(err_.str(),
            "Warning: no site alias link created: the host name \"..\" does not name a plain "
            "host\n");
  for (const auto& line : runner_->Lines()) EXPECT_FALSE(line.starts_with(kExec + "ln ")) << line;
}

}  // namespace
}  // namespace orvik::provision::testing

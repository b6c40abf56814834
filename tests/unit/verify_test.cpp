/*
 * Runs Verify on a temporary project and compares the one error text it returns, or "" for
 * success, and what it prints. Each test writes a configuration, a compose file or both, either
 * generated together or by hand so that they disagree, and then calls Run. The cases also pin the
 * order of the checks: the configuration is loaded and validated first, then the compose file is
 * read and parsed, then the frontend's port is compared, then the backend's app variables. A test
 * for a later check therefore needs all the earlier ones to pass.
 */
#include "site/verify.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "compose/compose.h"
#include "config/codec.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "support/fake_deps.h"
#include "support/temp_project.h"

namespace orvik::site {
namespace {

using config::Config;

// The project is the temporary folder, which is also HOME.
class VerifyTest : public support::TempProject {
 protected:
  void SetUp() override { env_.Set("HOME", root_); }

  // The configuration file only, as a person might have edited it.
  void WriteConfig(const Config& cfg) {
    ASSERT_TRUE(fs::WriteFile(Path("orvik-config.yaml"), *config::EncodeYAML(cfg), 0600));
  }
  // Configuration and a compose file generated from it.
  void WriteProject(const Config& cfg) {
    WriteConfig(cfg);
    ASSERT_TRUE(compose::WriteDockerCompose(dir_, cfg));
  }
  // Lets a test write any text, including broken YAML, under either of the two compose file names.
  void WriteCompose(const std::string& text, const char* name = "compose.yml") {
    ASSERT_TRUE(fs::WriteFile(Path(name), text, 0600));
  }

  // The error text, or "" on success; the warning output goes to out_.
  std::string Run() {
    // The stream collects everything printed since the fixture was built, so it is emptied first
    // and out_ holds the output of this run only.
    out_.str("");
    auto st = Verify(fake_.Deps(), dir_);
    return st ? "" : st.error().Text();
  }

  // Valid as it stands, although admin password, image and version are left empty. The second app
  // has an underscore, so the variable name APP_MY_APP is covered as well.
  static Config Project() {
    return Config{.company = "Acme",
                  .port = 8123,
                  .environment = "production",
                  .apps = {{.name = "hrms"}, {.name = "my_app", .repo = "https://h/my_app.git"}}};
  }

  const std::string dir_ = root_;
  fakes::FakeDeps fake_;
  // A reference into fake_, so it must be declared after it: members are initialized in the order
  // of their declaration.
  std::ostringstream& out_ = fake_.console.Out();
};

TEST_F(VerifyTest, GeneratedProjectPassesSilentlyWithEmptyFieldsFilledInMemory) {
  WriteProject(Project());  // no admin password, image or version
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(out_.str(), "");
  // Verify fills the empty fields for its own use only; the file on disk must stay as the person
  // wrote it.
  EXPECT_EQ(*fs::ReadFile(Path("orvik-config.yaml")), *config::EncodeYAML(Project()));
}

TEST_F(VerifyTest, OtherVersionWarnsAndGoesOn) {
  Config cfg = Project();
  cfg.version = "1.0.1";
  WriteProject(cfg);
  EXPECT_EQ(Run(), "");
  EXPECT_EQ(out_.str(),
            "Warning: configuration version mismatch. Config version: 1.0.1, CLI version: 1.0.0\n");
}

TEST_F(VerifyTest, ConfigurationFailures) {
  EXPECT_EQ(Run(), "failed to load configuration: file does not exist");
  // Valid YAML of the wrong shape, so this fails while loading, and the message names the file.
  // The two cases after it load well and fail in validation, which has a different prefix.
  ASSERT_TRUE(fs::WriteFile(Path("orvik-config.yaml"), "apps: x\n", 0600));
  EXPECT_EQ(Run(), "failed to load configuration: failed to load " + Path("orvik-config.yaml") +
                       ": apps must be a sequence");
  Config cfg = Project();
  // A company made only of blanks counts as empty.
  cfg.company = "  ";
  WriteConfig(cfg);
  EXPECT_EQ(Run(), "configuration is empty or invalid: company name cannot be empty");
  cfg = Project();
  cfg.admin_password = "abc";
  WriteConfig(cfg);
  EXPECT_EQ(Run(),
            "configuration is empty or invalid: admin password must be at least 4 characters");
}

TEST_F(VerifyTest, ComposeFileFailures) {
  WriteConfig(Project());
  EXPECT_EQ(Run(), "missing compose.yml: open " + Path("compose.yml") + ": file does not exist");
  struct Case {
    std::string compose;
    std::string error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {" \n\t\n", "compose.yml is empty"},
           {"services: [x]\n",
            "invalid docker compose structure in compose.yml: yaml: line 1, column 11: services "
            "must be a mapping"},
           {"services: {\n",
            "invalid docker compose structure in compose.yml: yaml: line 2, column 1: end of map "
            "flow not found"},
           {"services:\n  frontend:\n    image: x\n", "frontend service has no ports mapped"},
           {"services:\n  frontend:\n    ports: [\"8124:8080\", \"8123:80\", \"8123\"]\n",
            "port mismatch between configuration (8123) and compose.yml"},
           {"services:\n  frontend:\n    ports: [\"127.0.0.1:8123:8080\"]\n",
            "port mismatch between configuration (8123) and compose.yml"},
       }) {
    WriteCompose(c.compose);
    EXPECT_EQ(Run(), c.error) << c.compose;
  }
}

TEST_F(VerifyTest, ComposeWithoutFrontendOrBackendPasses) {
  WriteConfig(Project());
  // The configuration lists two apps, yet a compose file with no frontend and a backend without an
  // environment raises no error.
  WriteCompose("services:\n  backend:\n    image: x\n");
  EXPECT_EQ(Run(), "");
  // One matching mapping is enough, wherever it stands in the list.
  WriteCompose("services:\n  frontend:\n    ports: [\"1:1\", \"8123:8080\"]\n");
  EXPECT_EQ(Run(), "");
  WriteCompose("volumes: {}\n");
  EXPECT_EQ(Run(), "");
}

TEST_F(VerifyTest, OlderComposeFileNameIsReadAndNamed) {
  // No compose.yml exists in this test, so the older name is used, and the messages must name the
  // file that was really read.
  WriteConfig(Project());
  WriteCompose("services:\n  frontend:\n    ports: [\"80:8080\"]\n", "docker-compose.yml");
  EXPECT_EQ(Run(), "port mismatch between configuration (8123) and docker-compose.yml");
  WriteCompose("", "docker-compose.yml");
  EXPECT_EQ(Run(), "docker-compose.yml is empty");
}

TEST_F(VerifyTest, AppFailures) {
  // The port already matches, and the text ends inside the backend service, so each case only adds
  // the indented environment line.
  const std::string frontend = "services:\n  frontend:\n    ports: [\"8123:8080\"]\n  backend:\n";
  struct Case {
    std::string backend;
    std::string error;
  };
  // The variable of an app is checked before its entry in INSTALL_APPS: with both missing for
  // my_app, the variable is reported. The values 1 and 10 pass, while 0 and an empty value count
  // as missing. Entries of INSTALL_APPS are not trimmed, so "hrms, my_app" does not contain
  // my_app. The environment must be a list; the same values written as a mapping are not found.
  for (const Case& c : std::initializer_list<Case>{
           {"    environment: [\"INSTALL_APPS=hrms,my_app\", APP_HRMS=1, APP_MY_APP=1]\n", ""},
           {"    environment: [\"INSTALL_APPS=hrms,my_app\", APP_HRMS=1, APP_MY_APP=10]\n", ""},
           {"    environment: [INSTALL_APPS=hrms, APP_HRMS=1]\n",
            "missing environment variable APP_MY_APP for app my_app"},
           {"    environment: [\"INSTALL_APPS=hrms,my_app\", APP_HRMS=1, APP_MY_APP=0]\n",
            "missing environment variable APP_MY_APP for app my_app"},
           {"    environment: [\"INSTALL_APPS=hrms,my_app\", APP_HRMS=, APP_MY_APP=1]\n",
            "missing environment variable APP_HRMS for app hrms"},
           {"    environment: [\"INSTALL_APPS=hrms, my_app\", APP_HRMS=1, APP_MY_APP=1]\n",
            "app my_app not found in INSTALL_APPS env list"},
           {"    environment: [APP_HRMS=1, APP_MY_APP=1]\n",
            "app hrms not found in INSTALL_APPS env list"},
           {"    environment: {INSTALL_APPS: \"hrms,my_app\", APP_HRMS: 1, APP_MY_APP: 1}\n",
            "missing environment variable APP_HRMS for app hrms"},
       }) {
    WriteConfig(Project());
    WriteCompose(frontend + c.backend);
    EXPECT_EQ(Run(), c.error) << c.backend;
  }
}

TEST_F(VerifyTest, AppAddedByHandWithoutRegeneratingFails) {
  // Generates a compose file for the two original apps; the later WriteConfig calls change the
  // configuration alone.
  WriteProject(Project());
  Config cfg = Project();
  cfg.apps.push_back({.name = "crm"});
  WriteConfig(cfg);
  EXPECT_EQ(Run(), "missing environment variable APP_CRM for app crm");
  // The crm app is still missing from the compose file, so this also shows that the port is
  // compared before the apps.
  cfg.port = 9000;
  WriteConfig(cfg);
  EXPECT_EQ(Run(), "port mismatch between configuration (9000) and compose.yml");
}

}  // namespace
}  // namespace orvik::site

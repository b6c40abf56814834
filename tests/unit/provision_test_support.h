// A temporary project for provisioning tests: its own HOME, a PATH holding only the fake tools a
// test asks for, and the run-mode variables cleared; everything is restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/http.h"
#include "provision/provision.h"
#include "store/project_files.h"
#include "support/fake_console.h"
#include "support/fake_deps.h"
#include "support/fake_runner.h"
#include "support/scoped_env.h"
#include "support/temp_project.h"

namespace orvik::provision::testing {

namespace stdfs = std::filesystem;

// The fake clock (pauses return at once), counting the pauses of a run.
class CountingClock : public fakes::FakeClock {
 public:
  void Sleep(std::chrono::milliseconds duration) override {
    ++pauses;
    FakeClock::Sleep(duration);
  }
  int pauses = 0;
};

class ProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    stdfs::create_directories(root_ / "home");
    stdfs::create_directories(root_ / "bin");
    stdfs::create_directories(root_ / "project");
    for (const char* name : {"PATH", "HOME", "TMPDIR", "MOCK_LOG_PATH", "ORVIK_DRY_RUN",
                             "XDG_CONFIG_HOME", "COMPUTERNAME", "USERNAME", "HOSTNAME", "USER",
                             "ORVIK_GITHUB_HOST", "ORVIK_GITHUB_API_BASE"}) {
      env_.Unset(name);
    }
    env_.Set("HOME", (root_ / "home").string());
    env_.Set("PATH", (root_ / "bin").string());
  }

  // The variables come back before the folder goes.
  void TearDown() override { env_.Restore(); }

  // An executable that does nothing: only PATH lookups see it, the fake runner runs commands.
  void AddTool(const std::string& name) {
    auto path = root_ / "bin" / name;
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    ::chmod(path.c_str(), 0755);
  }

  // Saves a project with fixed passwords, the given host name and apps.
  void WriteProject(const config::AppsList& apps, const std::string& host_name = "",
                    bool auto_check_version = false) {
    config::Config cfg{.company = "Acme",
                       .host_name = host_name,
                       .port = 8080,
                       .environment = "production",
                       .apps = apps,
                       .db_root_password = "rootpw",
                       .db_password = "dbpw",
                       .admin_password = "adminpw",
                       .auto_check_version = auto_check_version};
    ASSERT_TRUE(store::SaveConfig(Dir(), cfg));
  }

  std::string Dir() const { return (root_ / "project").string(); }
  bool ProjectHas(const std::string& name) const { return stdfs::exists(root_ / "project" / name); }

  Status Provision(DryRun dry_run = DryRun::kNo, const std::string& input = "") {
    console_.SetInput(input);
    return RunProvisioning(Deps(*runner_), dry_run, Options{});
  }

  // The fakes above, for the project, in the run modes of modes_.
  routing::Deps Deps(ProcessRunner& runner) {
    return routing::Deps{.project_dir = Dir(),
                         .runner = runner,
                         .console = console_,
                         .http = http::NetworkClient(),  // provisioning fetches nothing
                         .clock = clock_,
                         .modes = modes_};
  }

  void ResetRunner() { runner_ = std::make_unique<fakes::FakeRunner>(); }

  support::TempDir temp_;
  const stdfs::path root_ = temp_.path();
  std::unique_ptr<fakes::FakeRunner> runner_ = std::make_unique<fakes::FakeRunner>();
  fakes::FakeConsole console_;
  std::ostringstream& out_ = console_.Out();
  std::ostringstream& err_ = console_.Err();
  CountingClock clock_;
  int& pauses_ = clock_.pauses;
  routing::RunModes modes_;
  fakes::EnvScope env_;
};

}  // namespace orvik::provision::testing

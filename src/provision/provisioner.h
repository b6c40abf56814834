// The provisioning run's state and steps, shared by provision.cpp (start-up, stack, patches) and
// site_setup.cpp (the first-time site set-up). Internal to the provision folder.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/error.h"
#include "platform/process.h"
#include "provision/provision.h"
#include "routing/attach.h"
#include "routing/probe.h"

namespace orvik::provision {

// Where a child's output goes: the console (kOutput), or nowhere (kQuiet).
using routing::Attach;

// One line rewritten in place while a wait goes on (only on a terminal); erased when done.
class LiveLine {
 public:
  LiveLine(std::ostream& out, Clock& clock, bool enabled, std::string label);
  ~LiveLine();
  LiveLine(const LiveLine&) = delete;
  LiveLine& operator=(const LiveLine&) = delete;
  void Show(int attempt, int limit);
  void Clear();

 private:
  std::ostream& out_;
  Clock& clock_;
  bool enabled_;
  bool shown_ = false;
  std::string label_;
  std::chrono::steady_clock::time_point start_;
};

class Provisioner {
 public:
  Provisioner(const routing::Deps& deps, const Options& options);
  Status Run(DryRun dry_run);

 private:
  enum class StackStart { kStarted, kDeclined };
  enum class WaitEnd { kReady, kDenied, kGaveUp };
  struct Passwords {
    std::string root;
    std::string db;
    std::string admin;
  };

  // provision.cpp
  Status Preflight();
  Status WriteGeneratedFiles(const config::Config& cfg);
  Status PrepareAppsFolder();
  Result<StackStart> StartStack();
  Result<StackStart> OfferImageBuild(const Error& up_error);
  // The three framework patches, on the host's apps folder or in the backend container.
  void ApplyPatches(const config::Config& cfg);
  bool MarkerPresent() const;

  // site_setup.cpp
  Status SetUpSite(const config::Config& cfg);
  Status WaitForDatabase(const std::string& root_password);
  Status RecreateDatabaseVolume(const std::string& root_password);
  // volume_owner.cpp
  Status CheckVolumesBelongHere();
  WaitEnd ProbeDatabase(const std::string& root_password, bool watch_denied);
  Status BackUpExistingSite();
  Status InstallApps(const config::AppsList& apps, const std::string& framework_branch);
  Status InstallApp(const config::App& app, const std::string& framework_branch);
  void ApplyLocaleDefaults(const config::Config& cfg);
  void LinkSiteAlias(const std::string& host_name);
  void RestartAppServices(const config::AppsList& apps);
  Status WriteMarker();

  // Child processes, all in the project directory unless `command.dir` says otherwise.
  Status Compose(std::vector<std::string> args, Attach mode);
  Status Bench(const std::vector<std::string>& args, Attach mode);
  Status SiteBench(const std::vector<std::string>& args, Attach mode);
  void PauseOneSecond();

  std::string dir_;
  ProcessRunner& runner_;
  Console& console_;
  std::ostream& out_;  // the console's output
  std::ostream& err_;  // the console's errors
  Clock& clock_;
  Options options_;
  routing::RunModes modes_;
  bool simulation_;
  // Worked out when the run starts, after a stand-in bench may have been put on PATH.
  routing::Route route_ = routing::Route::kContainer;
};

}  // namespace orvik::provision

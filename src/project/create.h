// `orvik new` as a feature: a project folder with its configuration, from flags or through the
// setup wizard, registered for the dashboard, and provisioned at once when asked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "config/config.h"
#include "platform/console.h"
#include "platform/error.h"
#include "routing/deps.h"
#include "screens/wizard_model.h"

namespace orvik::project {

// The flag values; a flag that was not given is empty, 0 or false.
struct CreateOptions {
  std::string dir;  // the argument as typed
  std::string name;
  std::int64_t port = 0;
  bool local = false;
  bool staging = false;
  bool production = false;
  std::string host_name;
  std::string admin_password;
  std::string apps;
  std::string image;
  std::string version;
  bool auto_check_version = false;
  bool run = false;
  std::string github_token;
  std::string ssh_key;
};

// The steps that need a terminal or another subsystem, replaceable in tests.
struct CreateSteps {
  std::function<Result<config::Config>(const std::string& project_name,
                                       const std::optional<config::Config>& loaded,
                                       const screens::WizardFlags& flags)>
      run_wizard;
  std::function<Status(const std::string& dir, bool dry_run)> run_provisioning;
};

// Creates the project in options.dir (the project folder of deps is where the command runs).
// deps.modes chooses the wizard's defaults (simulation) and whether provisioning only lists its
// steps (dry run). Failures it reports itself (the overwrite question declined is a
// success) come back as an ExitRequest with their message already written; others are
// returned for main to print ("Error: ...").
Status CreateProject(const routing::Deps& deps, const CreateOptions& options,
                     const CreateSteps& steps);

}  // namespace orvik::project

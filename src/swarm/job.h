// The provisioning job: a one-shot Swarm service on an app node with the stack's image, network,
// volumes and secrets, that sets up the site the way `orvik run` does for a new project. The
// passwords are read inside the job from its secrets, so no command line or service
// definition carries them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "platform/process.h"

namespace orvik::swarm {

// Left in the sites volume by a job that finished; a job that finds it does nothing, so a lost
// project marker never re-creates a site.
inline constexpr const char* kVolumeMarker = ".orvik-provisioned";

struct JobSettings {
  std::string stack;
  std::string image;
  std::map<std::string, std::string> secret_names;  // by target
  std::string sites_volume_driver;
  std::vector<std::pair<std::string, std::string>> sites_volume_opts;
};

// "<stack>_provision".
std::string JobService(const std::string& stack);
// The script the job's bash runs (values from the configuration single-quoted).
std::string ProvisionScript(const config::Config& cfg);
// "docker service create --detach --mode replicated-job --name <stack>_provision ... IMAGE bash
// -c SCRIPT" in `dir`.
Command JobCommand(const std::string& dir, const config::Config& cfg,
                   const JobSettings& job_settings);

}  // namespace orvik::swarm

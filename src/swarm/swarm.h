// `orvik swarm ...` and `orvik export stack`: the project of the current folder run as a Docker
// Swarm stack, from the same configuration as its Compose stack.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::swarm {

// Written in the project folder once the provisioning job has set up the site; holds the stack's
// name. A later deploy of that stack skips provisioning.
inline constexpr const char* kSwarmSiteMarker = ".swarm-site-initialized";

// The stack name for `flag` (the --stack value), or the project folder's base name lower-cased
// without the characters a stack name cannot hold. Error: "invalid stack name "NAME": ...".
Result<std::string> StackName(const std::string& project_dir, const std::string& flag);

struct DeployOptions {
  std::string stack;
  std::string registry;               // HOST:PORT, "" for none
  std::vector<std::string> replicas;  // "SERVICE=N"
  std::string sites_volume_driver;
  std::vector<std::string> sites_volume_opts;  // "KEY=VALUE"
  std::chrono::seconds timeout{0};             // 0: the built-in setting
};

// Checks the swarm, creates the secrets, writes stack.yml, deploys it, waits for the services
// and provisions the site once.
Status Deploy(const routing::Deps& deps, const DeployOptions& options);
// The stack's services with desired/running replicas, nodes and last error; the nodes; the URL.
Status PrintStatus(const routing::Deps& deps, const std::string& stack, bool json);
// "SERVICE=N" for the application services only.
Status Scale(const routing::Deps& deps, const std::string& stack,
             const std::vector<std::string>& assignments);
// Removes the stack, the provisioning job, the stack's secrets and configs; the volumes only
// when asked (those on this engine).
Status Remove(const routing::Deps& deps, const std::string& stack, bool volumes);
// Writes stack.yml only.
Status ExportStack(const routing::Deps& deps, const std::string& stack);

}  // namespace orvik::swarm

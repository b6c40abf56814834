// Pieces the swarm commands share: the project's configuration, the waits, the listings.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/error.h"
#include "platform/process.h"
#include "routing/attach.h"
#include "routing/deps.h"
#include "swarm/cluster.h"
#include "swarm/job.h"

namespace orvik::swarm {

// The validated configuration of `dir`. Error: "no configuration found: ...".
Result<config::Config> LoadProject(const std::string& dir);
// "docker ARGS..." in the project folder, wired as `mode` says.
Status Docker(const routing::Deps& deps, std::vector<std::string> args, routing::Attach mode);
// Errors "docker not found in PATH", and RequireManager's.
Status RequireSwarmManager(const routing::Deps& deps);
// RequireSwarmManager, then the swarm's nodes.
Result<std::vector<Node>> ManagerNodes(const routing::Deps& deps);
// The carried build context (the nginx template is read from it) and "stack.yml", in the
// project folder.
Status WriteStackFile(const std::string& dir, const std::string& text);
std::string SiteURLOf(const config::Config& cfg);

// Names from "docker KIND ls --filter FILTER --format {{.Name}}"; none when that fails.
std::vector<std::string> ListNames(const routing::Deps& deps, const std::string& kind,
                                   const std::string& filter);

// Polls (with backoff, at most a second apart) until every service of the stack runs its
// replicas and the configurator has finished, printing a line for each change of a service's
// count. Error at the deadline: "services not ready after N s: SERVICE running/desired (ERROR)",
// the error from `docker service ps --no-trunc`.
Status WaitForServices(const routing::Deps& deps, const std::string& stack,
                       const std::vector<Node>& nodes, std::chrono::seconds timeout);

// Starts the provisioning job, waits for it to end and prints its log. Errors: "failed to start
// the provisioning job: ...", "provisioning job failed: TASK ERROR", "provisioning job did not
// finish within N s".
Status RunProvisionJob(const routing::Deps& deps, const config::Config& cfg,
                       const JobSettings& job_settings, std::chrono::seconds timeout);

}  // namespace orvik::swarm

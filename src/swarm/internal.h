// Pieces the swarm commands share: the project's configuration, the waits, the listings.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/error.h"
#include "platform/process.h"
#include "routing/deps.h"
#include "swarm/cluster.h"
#include "swarm/job.h"

namespace orvik::swarm {

// The validated configuration of `dir`. Error: "no configuration found: ...".
Result<config::Config> LoadProject(const std::string& dir);
// Error "docker not found in PATH".
Status RequireDocker(ProcessRunner& runner, const std::string& dir);
std::string SiteURLOf(const config::Config& cfg);
// The error with the child's last standard-error line, when it wrote one.
Error ErrorWithOutput(const Error& error, const Outcome& outcome);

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

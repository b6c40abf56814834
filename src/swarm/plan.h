// What a deploy is made of before anything changes: the configuration, the stack's name, the
// replicas asked for, the names of the secrets and of the nginx config, and the checks of the
// nodes' labels. Pure but for the digests.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "compose/stack.h"
#include "config/config.h"
#include "platform/error.h"
#include "swarm/cluster.h"

namespace orvik::swarm {

// "SERVICE=N" for the application services. Errors: "invalid --replicas "X": ...".
Result<std::map<std::string, int>> ParseReplicas(const std::vector<std::string>& assignments);
// "KEY=VALUE" volume options. Error: "invalid --sites-volume-opt "X": ...".
Result<std::vector<std::pair<std::string, std::string>>> ParseVolumeOpts(
    const std::vector<std::string>& options);

// "<stack>_<target>_<12 hex digits>": a changed value makes a new secret, the same value finds the
// existing one.
Result<std::string> SecretName(const std::string& stack, const std::string& target,
                               const std::string& value);
// The three secrets by target, with their values.
struct SecretPlan {
  std::string target;
  std::string name;
  std::string value;
};
Result<std::vector<SecretPlan>> PlanSecrets(const std::string& stack, const config::Config& cfg);
// "<stack>_nginx_template_<12 hex digits>" of the carried template.
Result<std::string> NginxConfigName(const std::string& stack);
// Names the secrets and the nginx config in `options` and renders the stack file; the secrets
// with their values come back in `secrets`. Error: "failed to generate stack.yml: ...".
Result<std::string> PlanStackFile(const std::string& stack, const config::Config& cfg,
                                  compose::StackOptions& options, std::vector<SecretPlan>& secrets);

// The image reference the nodes run: the configured one, or with --registry "HOST:PORT/" and its
// path (any registry host it names replaced). Error: "invalid --registry "X": ...".
Result<std::string> RegistryImage(const std::string& image, const std::string& registry);

// The labels the deploy must set itself (a single-node swarm missing them), or the refusal.
struct Placement {
  std::string label_node;  // the node id to label, "" for none
  std::string label_host;  // its host name, for the message
  int app_nodes = 0;
};
// `shared_sites`: a shared volume driver was given. `frontends`: the frontend's replicas.
Result<Placement> CheckPlacement(const std::vector<Node>& nodes, bool shared_sites, int frontends);

}  // namespace orvik::swarm

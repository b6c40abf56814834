/*
 * Turns the command's flags, the configuration and the list of nodes into checked values and
 * names, without running a Docker command. Names of secrets and of the nginx config end in a
 * digest of the content, so changed content gets a new name and unchanged content keeps its old
 * one. PlanStackFile joins these steps: it names the secrets and the config, puts the names into
 * the options and then renders the text. The remaining functions stand alone and share no state;
 * their failures are worded for the user.
 */
#include "swarm/plan.h"

#include <algorithm>

#include "compose/embedded.h"
#include "config/password.h"
#include "platform/crypto.h"
#include "platform/text.h"

namespace orvik::swarm {
namespace {

// Inclusive: 100 is accepted and 101 refused.
constexpr int kMaxReplicas = 100;
constexpr const char* kTemplatePath = "docker/resources/core/nginx/nginx-template.conf";

// Hashes the parts in order and keeps the first 12 hex digits, 48 bits of the SHA-256, to keep
// names short. Changing the order, the separator or the length changes the names of everything
// already created.
Result<std::string> ShortDigest(const std::vector<std::string_view>& parts) {
  auto sha = crypto::Sha256::Start();
  if (!sha) return Fail(sha.error());
  for (std::string_view part : parts) {
    ORVIK_TRY(sha->Update(part));
    // A separator no part can hold, so ("ab", "c") and ("a", "bc") differ.
    ORVIK_TRY(sha->Update(std::string_view("\0", 1)));
  }
  auto hex = sha->HexDigest();
  if (!hex) return Fail(hex.error());
  return hex->substr(0, 12);
}

// A colon is left out on purpose of the check: RegistryImage cuts the port off first, so any colon
// still in the host makes it invalid.
bool HostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : ", ") + word;
  return out;
}

}  // namespace

// One bad entry fails the whole list. For a service given twice the last count wins: "backend=2"
// then "backend=4" gives 4.
Result<std::map<std::string, int>> ParseReplicas(const std::vector<std::string>& assignments) {
  std::map<std::string, int> replicas;
  for (const std::string& assignment : assignments) {
    auto bad = [&](const std::string& why) {
      return Fail("invalid --replicas " + text::Quote(assignment) + ": " + why);
    };
    size_t eq = assignment.find('=');
    if (eq == std::string::npos) return bad("expected SERVICE=N");
    std::string service = assignment.substr(0, eq);
    if (!compose::ScalableStackService(service)) {
      return bad(
          "only backend, frontend, websocket, queue-short and queue-long can run more than once "
          "(the database, Redis, the scheduler and the configurator stay at one)");
    }
    int count = 0;
    // Zero is allowed and stops the service's replicas without removing the service.
    if (text::ParseInt(assignment.substr(eq + 1), count) != text::IntParse::kOk || count < 0 ||
        count > kMaxReplicas) {
      return bad("the count must be a whole number from 0 to " + std::to_string(kMaxReplicas));
    }
    replicas[service] = count;
  }
  return replicas;
}

// Keeps the options in the order given, duplicates included.
Result<std::vector<std::pair<std::string, std::string>>> ParseVolumeOpts(
    const std::vector<std::string>& options) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& option : options) {
    size_t eq = option.find('=');
    // The job's mount is one comma-separated field list: a comma or quote would start another.
    if (eq == std::string::npos || eq == 0 || option.find_first_of(",\"\n") != std::string::npos) {
      return Fail("invalid --sites-volume-opt " + text::Quote(option) +
                  ": expected KEY=VALUE without commas or quotes");
    }
    // Split at the first "=", so the value may hold more of them: "o=vers=4" gives key "o" and
    // value "vers=4". An empty value is accepted, an empty key is not.
    out.emplace_back(option.substr(0, eq), option.substr(eq + 1));
  }
  return out;
}

// Docker secrets cannot be changed once made, so a new password needs a new name. The same stack,
// target and value give the same name on each run, which lets an existing secret be recognised.
Result<std::string> SecretName(const std::string& stack, const std::string& target,
                               const std::string& value) {
  auto digest = ShortDigest({stack, target, value});
  if (!digest) return Fail(digest.error().Wrap("secret name"));
  return stack + "_" + target + "_" + *digest;
}

// Each plan holds the password itself in `value`, so plans must not be printed or written to the
// stack file; `name` is the part meant for that.
Result<std::vector<SecretPlan>> PlanSecrets(const std::string& stack, const config::Config& cfg) {
  std::vector<SecretPlan> plans;
  for (const auto& [target, value] : std::vector<std::pair<const char*, std::string>>{
           {compose::kAdminPasswordSecret, config::PasswordOrDefault(cfg.admin_password)},
           {compose::kDbPasswordSecret, config::PasswordOrDefault(cfg.db_password)},
           {compose::kDbRootPasswordSecret, config::PasswordOrDefault(cfg.db_root_password)}}) {
    auto name = SecretName(stack, target, value);
    if (!name) return Fail(name.error());
    plans.push_back({.target = target, .name = *name, .value = value});
  }
  return plans;
}

// Docker configs are immutable like secrets, so the digest of the template gives a changed
// template a new name.
Result<std::string> NginxConfigName(const std::string& stack) {
  auto data = compose::embedded::FindEmbeddedFile(kTemplatePath);
  if (!data) return Fail("nginx template: not carried by this executable");
  auto digest = ShortDigest({*data});
  if (!digest) return Fail(digest.error().Wrap("nginx config name"));
  return stack + "_nginx_template_" + *digest;
}

// Replaces `secrets` and adds the names to `options`; the caller sets the other options, such as
// the image, beforehand. Both may already be changed when a later step fails.
Result<std::string> PlanStackFile(const std::string& stack, const config::Config& cfg,
                                  compose::StackOptions& options,
                                  std::vector<SecretPlan>& secrets) {
  auto planned = PlanSecrets(stack, cfg);
  if (!planned) return Fail(planned.error());
  secrets = std::move(*planned);
  for (const SecretPlan& secret : secrets) options.secret_names[secret.target] = secret.name;
  auto config_name = NginxConfigName(stack);
  if (!config_name) return Fail(config_name.error());
  options.nginx_config_name = *config_name;
  auto text = compose::RenderStack(cfg, options);
  if (!text) return Fail(text.error().Wrap("failed to generate stack.yml"));
  return *text;
}

// Puts the registry in front of the image, replacing a registry host already there: with
// "reg:5000", both "team/app:1" and "localhost/team/app:1" become "reg:5000/team/app:1". An empty
// registry leaves the image as it is.
Result<std::string> RegistryImage(const std::string& image, const std::string& registry) {
  if (registry.empty()) return image;
  std::string_view host = registry;
  size_t colon = host.rfind(':');
  bool port_ok = true;
  if (colon != std::string_view::npos) {
    std::string_view port = host.substr(colon + 1);
    port_ok = !port.empty() && port.size() <= 5 &&
              std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
    host = host.substr(0, colon);
  }
  // The empty test comes first because front() needs a character. A leading "-" would make docker
  // read the image as an option.
  if (host.empty() || host.front() == '-' || host.front() == '.' || !port_ok ||
      !std::ranges::all_of(host, HostChar)) {
    return Fail("invalid --registry " + text::Quote(registry) + ": expected HOST or HOST:PORT");
  }
  // A first path component with a dot or a port, or "localhost", names a registry host.
  std::string path = image;
  // Without a slash there is no host to drop: in "app:1" the colon starts a tag, not a port.
  size_t slash = path.find('/');
  if (slash != std::string::npos) {
    std::string_view first = std::string_view(path).substr(0, slash);
    if (first.find_first_of(".:") != std::string_view::npos || first == "localhost") {
      path = path.substr(slash + 1);
    }
  }
  return registry + "/" + path;
}

Result<Placement> CheckPlacement(const std::vector<Node>& nodes, bool shared_sites, int frontends) {
  if (nodes.empty()) return Fail("the swarm lists no nodes");
  Placement placement;
  // A single node has to take every service, so missing labels are no error: the node is returned
  // in `label_node` for the caller to label. Either label missing is enough for that.
  if (nodes.size() == 1) {
    const Node& only = nodes.front();
    if (!only.Has(compose::kDataLabel) || !only.Has(compose::kAppLabel)) {
      placement.label_node = only.id;
      placement.label_host = only.hostname;
    }
    placement.app_nodes = 1;
  } else {
    std::vector<std::string> data;
    std::vector<std::string> app;
    std::vector<std::string> all;
    for (const Node& node : nodes) {
      // Collected before the availability test, so the error below also lists nodes that are
      // paused or drained.
      all.push_back(node.hostname + (node.role == "manager" ? " (manager)" : ""));
      if (node.availability != "active") continue;
      if (node.Has(compose::kDataLabel)) data.push_back(node.hostname);
      if (node.Has(compose::kAppLabel)) app.push_back(node.hostname);
    }
    if (data.empty() || app.empty()) {
      std::string missing = data.empty() && app.empty() ? "orvik.data=true and orvik.app=true"
                            : data.empty()              ? "orvik.data=true"
                                                        : "orvik.app=true";
      return Fail("no active node is labelled " + missing + " (nodes: " + Join(all) +
                  "); label one node for MariaDB and Redis and the nodes for the application, "
                  "on a manager:\n  docker node update --label-add orvik.data=true NODE\n  docker "
                  "node update --label-add orvik.app=true NODE");
    }
    if (data.size() > 1) {
      return Fail("more than one node is labelled orvik.data=true (" + Join(data) +
                  "): MariaDB and Redis keep their data in a volume of the node they run on, so "
                  "exactly one node must hold that label");
    }
    if (app.size() > 1 && !shared_sites) {
      return Fail(std::to_string(app.size()) + " nodes are labelled orvik.app=true (" + Join(app) +
                  "): each would get a sites volume of its own; give a shared volume driver with "
                  "--sites-volume-driver (and --sites-volume-opt), or label one node");
    }
    placement.app_nodes = static_cast<int>(app.size());
  }
  // With two app nodes, frontend=2 passes and frontend=3 fails; a single-node swarm allows one.
  if (frontends > placement.app_nodes) {
    return Fail("invalid --replicas frontend=" + std::to_string(frontends) +
                ": the frontend publishes the project's port on its node, so at most one runs per "
                "app node (" +
                std::to_string(placement.app_nodes) + ")");
  }
  return placement;
}

}  // namespace orvik::swarm

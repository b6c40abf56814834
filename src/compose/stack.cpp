/*
 * Builds the Swarm stack file as a tree of YAML values and emits it as text. RenderStack first
 * turns away configurations the stack cannot carry, then joins the services with the networks,
 * volumes, secrets and configs they refer to by key. Services that run the application image share
 * the AppService shape, while the database and Redis spell out their own mappings; every service
 * gets its placement from Deploy. A key used inside a service must match the one declared at the
 * top level, so rename both together.
 */
#include "compose/stack.h"

#include <algorithm>

#include "compose/compose.h"
#include "platform/yaml_value.h"

namespace orvik::compose {
namespace {

using config::Config;
using yamlio::Value;
using Entries = std::vector<std::pair<std::string, Value>>;

constexpr const char* kSitesDir = "/home/frappe/frappe-bench/sites";
constexpr const char* kLogsDir = "/home/frappe/frappe-bench/logs";
constexpr const char* kAppsDir = "/home/frappe/frappe-bench/apps";
// A relative path on the deploying machine, whose client reads the file into a Swarm config; the
// nodes need no copy of it.
constexpr const char* kNginxTemplate = "./resources/core/nginx/nginx-template.conf";
constexpr const char* kNginxTarget = "/templates/nginx/frappe.conf.template";

// With "orvik.app" the constraint reads "node.labels.orvik.app == true", so a node without that
// label gets no task, and the service waits when no node has it.
Value Placement(const char* label, bool one_per_node) {
  Value placement = Value::Mapping(
      {{"constraints", Value::Strings({std::string("node.labels.") + label + " == true"})}});
  if (one_per_node) placement.entries.emplace_back("max_replicas_per_node", Value::Plain("1"));
  return placement;
}

// dnsrr everywhere: without IPVS in the kernel a service's virtual address never answers, while
// a name that resolves to the tasks' own addresses works on every engine.
Value Deploy(const char* label, int replicas, Entries extra = {}, bool one_per_node = false) {
  Entries entries = {{"endpoint_mode", Value::String("dnsrr")},
                     {"replicas", Value::Plain(std::to_string(replicas))},
                     {"placement", Placement(label, one_per_node)}};
  // Extras go after the three fixed keys without merging, so a caller must not pass endpoint_mode,
  // replicas or placement again.
  for (auto& entry : extra) entries.push_back(std::move(entry));
  return Value::Mapping(std::move(entries));
}

// The three names are keys that Volumes declares. Only sites can be given a driver there; logs and
// apps stay on the engine's default, so each node holds its own copy of them.
Value AppVolumes() {
  return Value::Strings({std::string("sites:") + kSitesDir, std::string("logs:") + kLogsDir,
                         std::string("apps:") + kAppsDir});
}

Value Network() { return Value::Strings({kNetwork}); }

// Only services that ask here can be scaled. The scheduler, configurator, mariadb and redis pass a
// literal 1 to Deploy, so an entry for them in the options has no effect.
int ReplicasOf(const StackOptions& options, const std::string& service) {
  auto it = options.replicas.find(service);
  return it == options.replicas.end() ? 1 : it->second;
}

// The source is a key of the top-level secrets mapping and the target is the file name under
// /run/secrets. Using one word for both means options.secret_names must have an entry for each
// target a service refers to.
Value SecretRef(const char* target) {
  return Value::Mapping({{"source", Value::String(target)}, {"target", Value::String(target)}});
}

// The image must arrive with its "$" already doubled. Key order matters to the frontend, which
// inserts its ports by position: image is at 0, and command, when given, is at 1.
Value AppService(const std::string& image, Value command, Value environment, Value deploy) {
  Entries entries = {{"image", Value::String(image)}};
  if (!command.IsNone()) entries.emplace_back("command", std::move(command));
  if (!environment.IsNone()) entries.emplace_back("environment", std::move(environment));
  entries.emplace_back("volumes", AppVolumes());
  entries.emplace_back("networks", Network());
  entries.emplace_back("deploy", std::move(deploy));
  return Value::Mapping(std::move(entries));
}

// Without apps this gives an absent value, which makes AppService leave out the environment key
// instead of writing an empty list.
Value AppsEnvironmentValue(const Config& cfg) {
  std::vector<std::string> env = AppsEnvironment(cfg.apps);
  return env.empty() ? Value{} : Value::Strings(env);
}

Value Services(const Config& cfg, const StackOptions& options) {
  // Doubled once here for every service that uses the image: "repo/a$b" is written as "repo/a$$b"
  // and substitution turns it back into "repo/a$b".
  std::string image = EscapeDollars(options.image);
  auto replicated = [&](const std::string& service) {
    return Deploy(kAppLabel, ReplicasOf(options, service));
  };
  std::vector<std::string> backend_env = {"GUNICORN_THREADS=4", "GUNICORN_WORKERS=2",
                                          "GUNICORN_TIMEOUT=600"};
  for (std::string& e : AppsEnvironment(cfg.apps)) backend_env.push_back(std::move(e));

  Entries services;
  services.emplace_back("backend",
                        AppService(image, {}, Value::Strings(backend_env), replicated("backend")));
  // One run to completion: restarted only when it fails, never after it succeeded.
  services.emplace_back(
      "configurator",
      AppService(image, Value::Strings({"bash", "-c", ConfiguratorScript(false)}),
                 AppsEnvironmentValue(cfg),
                 Deploy(kAppLabel, 1,
                        {{"restart_policy",
                          Value::Mapping({{"condition", Value::String("on-failure")}})}})));
  // The port is published on the node that runs the frontend (no routing mesh without IPVS), so
  // one task per node, and an update stops the old task first: a new one could never bind the
  // port while the old one holds it.
  Value frontend = AppService(
      image, Value::String("nginx-entrypoint.sh"), Value::Strings(FrontendEnvironment(cfg)),
      Deploy(kAppLabel, ReplicasOf(options, "frontend"),
             {{"update_config", Value::Mapping({{"order", Value::String("stop-first")}})}}, true));
  // Index 2 is right after image and command, which the frontend always has. The long form is
  // needed for host mode, and both port numbers are plain scalars so that they are read as
  // numbers.
  frontend.entries.insert(frontend.entries.begin() + 2,
                          {"ports", Value::Sequence({Value::Mapping({
                                        {"target", Value::Plain("8080")},
                                        {"published", Value::Plain(std::to_string(cfg.port))},
                                        {"protocol", Value::String("tcp")},
                                        {"mode", Value::String("host")},
                                    })})});
  // The source must equal the key under the top-level configs in RenderStack, which ties the
  // template file to this mount.
  frontend.entries.emplace_back(
      "configs", Value::Sequence({Value::Mapping({{"source", Value::String("nginx-template")},
                                                  {"target", Value::String(kNginxTarget)}})}));
  services.emplace_back("frontend", std::move(frontend));
  // Only the path of the secret file, /run/secrets/db_root_password, goes into the environment.
  // The data label keeps the single task with its db-data volume, which is local to a node:
  // started elsewhere, the database would find an empty folder.
  services.emplace_back(
      "mariadb",
      Value::Mapping({
          {"image", Value::String("mariadb:11.8")},
          {"environment", Value::Strings({std::string("MARIADB_ROOT_PASSWORD_FILE=/run/secrets/") +
                                              kDbRootPasswordSecret,
                                          "MARIADB_ROOT_HOST=%"})},
          {"secrets", Value::Sequence({SecretRef(kDbRootPasswordSecret)})},
          {"volumes", Value::Strings({"db-data:/var/lib/mysql"})},
          {"networks", Network()},
          {"deploy", Deploy(kDataLabel, 1)},
      }));
  services.emplace_back(
      "queue-long", AppService(image, Value::String("bench worker --queue long,default,short"), {},
                               replicated("queue-long")));
  // The long queue is left out, so a long job cannot occupy these workers, whereas queue-long also
  // takes default and short jobs.
  services.emplace_back("queue-short",
                        AppService(image, Value::String("bench worker --queue short,default"), {},
                                   replicated("queue-short")));
  // Redis mounts no application volumes, so it does not go through AppService; like the database
  // it follows the data label to its local volume.
  services.emplace_back("redis", Value::Mapping({
                                     {"image", Value::String("redis:alpine")},
                                     {"volumes", Value::Strings({"redis-data:/data"})},
                                     {"networks", Network()},
                                     {"deploy", Deploy(kDataLabel, 1)},
                                 }));
  // Fixed at one task so that a single process does the scheduling, whatever the options say.
  services.emplace_back(
      "scheduler", AppService(image, Value::String("bench schedule"), {}, Deploy(kAppLabel, 1)));
  services.emplace_back(
      "websocket",
      AppService(image,
                 Value::Strings({"node", "/home/frappe/frappe-bench/apps/frappe/socketio.js"}), {},
                 replicated("websocket")));
  return Value::Mapping(std::move(services));
}

// Without a driver the sites volume is an empty mapping and any driver options are ignored.
Value Volumes(const StackOptions& options) {
  Value sites = Value::Mapping();
  if (!options.sites_volume_driver.empty()) {
    sites.entries.emplace_back("driver", Value::String(EscapeDollars(options.sites_volume_driver)));
    if (!options.sites_volume_opts.empty()) {
      Value opts = Value::Mapping();
      for (const auto& [key, value] : options.sites_volume_opts) {
        // Only the value is doubled, since substitution applies to values and not to keys.
        opts.entries.emplace_back(key, Value::String(EscapeDollars(value)));
      }
      sites.entries.emplace_back("driver_opts", std::move(opts));
    }
  }
  return Value::Mapping({{"apps", Value::Mapping()},
                         {"db-data", Value::Mapping()},
                         {"logs", Value::Mapping()},
                         {"redis-data", Value::Mapping()},
                         {"sites", std::move(sites)}});
}

// External secrets are looked up, not created, so the deploy fails if one does not exist. The key
// is the target the services use and the name is the real Swarm secret, so moving to a differently
// named secret leaves the services' references unchanged.
Value Secrets(const StackOptions& options) {
  Entries entries;
  for (const auto& [target, name] : options.secret_names) {
    entries.emplace_back(target, Value::Mapping({{"external", Value::Plain("true")},
                                                 {"name", Value::String(name)}}));
  }
  return Value::Mapping(std::move(entries));
}

}  // namespace

// The order is a contract: ScalableStackService takes the first five as scalable, so a service
// added or moved here changes which ones may have replicas.
const std::vector<std::string>& StackServices() {
  static const std::vector<std::string> kServices = {"backend",      "frontend",   "websocket",
                                                     "queue-short",  "queue-long", "scheduler",
                                                     "configurator", "mariadb",    "redis"};
  return kServices;
}

bool ScalableStackService(std::string_view service) {
  const auto& all = StackServices();
  // The search stops after five names, so "redis", which is ninth, gives false just as an unknown
  // name does.
  return std::find(all.begin(), all.begin() + 5, service) != all.begin() + 5;
}

Result<std::string> RenderStack(const Config& cfg, const StackOptions& options) {
  if (IsDevelopment(cfg.environment)) {
    return Fail(
        "the development layout mounts the project's apps folder from this machine; use a "
        "production or staging environment on a swarm");
  }
  // The SSH mount is passed as empty because no service in the stack mounts a key.
  ORVIK_TRY(CheckComposeValues(cfg, ""));
  // The version is a string value because the deploy expects text there, not the number 3.9. Swarm
  // configs cannot be changed once created, so an edited nginx template needs a new
  // nginx_config_name.
  Value root = Value::Mapping({
      {"version", Value::String("3.9")},
      {"services", Services(cfg, options)},
      {"networks",
       Value::Mapping({{kNetwork, Value::Mapping({{"driver", Value::String("overlay")}})}})},
      {"volumes", Volumes(options)},
      {"secrets", Secrets(options)},
      {"configs",
       Value::Mapping(
           {{"nginx-template", Value::Mapping({{"name", Value::String(options.nginx_config_name)},
                                               {"file", Value::String(kNginxTemplate)}})}})},
  });
  return yamlio::Emit(root);
}

}  // namespace orvik::compose

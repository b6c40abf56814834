// The Swarm form of a project: "stack.yml", rendered from the same configuration as compose.yml
// in the shape `docker stack deploy` accepts and honours. It holds no secret: the passwords
// reach the services as Swarm secrets that exist beforehand, named by the caller.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/error.h"

namespace orvik::compose {

inline constexpr const char* kStackFile = "stack.yml";
// The node labels that place the services: the database and Redis on the data node, everything
// that mounts the sites volume on the app nodes.
inline constexpr const char* kDataLabel = "orvik.data";
inline constexpr const char* kAppLabel = "orvik.app";
// Where the services find the secrets ("/run/secrets/<target>").
inline constexpr const char* kDbRootPasswordSecret = "db_root_password";
inline constexpr const char* kDbPasswordSecret = "db_password";
inline constexpr const char* kAdminPasswordSecret = "admin_password";

// The stack's services in file order; the first five are the ones that may run more than once.
const std::vector<std::string>& StackServices();
bool ScalableStackService(std::string_view service);

struct StackOptions {
  std::string image;  // the full reference the nodes run (registry-qualified when pushed)
  // Existing Swarm secret names, by target (kDbRootPasswordSecret, ...).
  std::map<std::string, std::string> secret_names;
  std::string nginx_config_name;        // the Swarm config made from the nginx template
  std::map<std::string, int> replicas;  // by service; 1 when absent
  std::string sites_volume_driver;      // "" = the engine's local volumes
  std::vector<std::pair<std::string, std::string>> sites_volume_opts;
};

// The stack file's text. Refuses what compose.yml refuses (control characters in the host name,
// app names that are not package names) and the development layout, whose bind-mounted apps
// folder exists on this machine only ("the development layout mounts the project's apps folder
// from this machine; use a production or staging environment on a swarm").
Result<std::string> RenderStack(const config::Config& cfg, const StackOptions& options);

}  // namespace orvik::compose

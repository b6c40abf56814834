// The single checks of `orvik doctor`, each a verdict with what to do, and the facts a later
// check needs from an earlier one. site/doctor.h runs them in order and side by side; nothing
// here prints.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/error.h"
#include "platform/process.h"
#include "routing/deps.h"
#include "routing/routing.h"
#include "site/doctor.h"

namespace orvik::site::doctor_checks {

// A check that an earlier one makes meaningless: "skipped (<reason>)".
Check Skip(std::string id, const std::string& reason);

// A docker call's result, its output captured.
struct Ran {
  Status status;
  std::string out;
  std::string err;
  bool NotFound() const { return !status && status.error().Is(ErrNotFound()); }
  // What docker said about a failure: its first line of errors, else the runner's error.
  std::string Reason() const;
};

// "docker compose version" and "docker info" (version and data root), asked from our own folder.
Ran ComposeVersion(ProcessRunner& runner);
Ran EngineInfo(ProcessRunner& runner);

struct EngineFacts {
  bool docker = false;   // the docker client could be started
  bool compose = false;  // the Compose plug-in answers
  bool engine = false;   // the engine answers
  std::string root_dir;  // the engine's data root
};

// The "docker", "compose" and "engine" verdicts from the two calls above.
void JudgeDocker(const Ran& compose, const Ran& info, EngineFacts& facts,
                 std::map<std::string, Check>& checks);

// The configuration loads and validates; `cfg` gets it when it does.
Check ConfigCheck(const std::string& dir, std::optional<config::Config>& cfg);
// compose.yml against the configuration, as `orvik verify` checks it.
Check ComposeFileCheck(const routing::Deps& deps);
// The written build context against the carried one.
Check BuildContextCheck(const std::string& dir);

struct RegistryFacts {
  std::vector<std::string> same_port;  // other registered projects on the configured port
};

// No other registered project in a folder of the same name; notes those on the same port.
Check ProjectNameCheck(const std::string& abs, int port, RegistryFacts& facts);
// In the development layout: "apps" writable by the image's user.
Check AppsFolderCheck(const std::string& dir, const config::Config& cfg);
// Free space of the project folder and of the engine's data root ("" = not known).
Check DiskCheck(const std::string& dir, const std::string& root_dir, std::uint64_t minimum);

// One container of the stack.
struct Container {
  std::string id;
  std::string service;
  std::string state;
  int restarts = 0;
  int exit_code = 0;
  std::vector<int> host_ports;  // published ports on this machine
};

struct StackFacts {
  bool listed = false;  // the containers could be listed
  std::vector<Container> containers;
  bool Running(const std::string& service) const {
    return std::ranges::any_of(containers, [&](const Container& c) {
      return c.service == service && c.state == "running";
    });
  }
  bool AnyRunning() const {
    return std::ranges::any_of(containers, [](const Container& c) { return c.state == "running"; });
  }
};

// The stack's containers through their Compose labels: states, restart loops, services down.
Check StackCheck(const routing::Deps& deps, const std::string& abs, const DoctorOptions& options,
                 StackFacts& facts);
// The configured port: published by this project's frontend, free, or held by something else.
Check PortCheck(int port, const StackFacts& stack, const RegistryFacts& registry);

// MariaDB accepts the configured root password.
Check DatabaseCheck(const routing::Deps& deps, const config::Config& cfg, routing::Route route);
struct SiteFacts {
  std::optional<nlohmann::json> site_config;  // the parsed site_config.json when it could be read
};

// ".site-initialized" and the site's site_config.json agree; `facts` gets the latter.
Check SiteCheck(const routing::Deps& deps, routing::Route route, SiteFacts& facts);
// The scheduler is neither paused nor disabled in site_config.json.
Check SchedulerCheck(const nlohmann::json& site_config);
// GET /api/method/ping (200 expected) and /socket.io/ (any answer below 500) through the
// frontend on 127.0.0.1.
Check PingCheck(const routing::Deps& deps, const config::Config& cfg, long timeout_ms);
Check SocketCheck(const routing::Deps& deps, const config::Config& cfg, long timeout_ms);
// The stored GitHub token, with --online only.
Check GitHubCheck(const DoctorOptions& options);

}  // namespace orvik::site::doctor_checks

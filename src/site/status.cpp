/*
 * Builds one picture of a project's stack from three sources: the configuration for the address,
 * compose.yml for the services that should exist, and `docker ps` for the containers that do.
 * ReadStatus gathers them and joins services to containers by name; the text and JSON forms are
 * then plain renderings of the resulting StackStatus. Docker's JSON lines become ServiceState
 * values through small string helpers that read the human-readable status and port texts. A
 * missing compose.yml is tolerated, while a missing configuration or a failing docker command ends
 * the read with an error.
 */
#include "site/status.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "compose/reader.h"
#include "config/config.h"
#include "config/project.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "routing/docker.h"
#include "site/paths.h"

namespace orvik::site {
namespace {

using Json = nlohmann::json;

// The trailing '=' is part of the prefix, so a longer label key that merely begins alike does not
// match.
constexpr const char* kServiceLabel = "com.docker.compose.service=";
constexpr const char* kOneOffLabel = "com.docker.compose.oneoff=True";
constexpr const char* kNotRunning = "not running";
// Written by `orvik run` once the site is set up (provision's marker; provision sits above site).

std::string StringField(const Json& object, const char* key) {
  // A missing key and a value of another type both read as "", so callers need no checks of their
  // own.
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Docker joins the labels as "key=value,key=value"; a value may itself hold commas (the list of
// compose files), so pieces are matched by their beginning rather than split into pairs.
std::vector<std::string> LabelPieces(const std::string& labels) {
  std::vector<std::string> pieces;
  std::string piece;
  std::istringstream in(labels);
  while (std::getline(in, piece, ',')) pieces.push_back(piece);
  return pieces;
}

// "Up 2 minutes (healthy)", "Up 5 seconds (health: starting)", "Up 1 hour (unhealthy)".
std::string HealthOf(const std::string& status) {
  // The opening parenthesis keeps "(healthy)" from matching inside "(unhealthy)".
  if (status.find("(healthy)") != std::string::npos) return "healthy";
  if (status.find("(unhealthy)") != std::string::npos) return "unhealthy";
  if (status.find("(health: starting)") != std::string::npos) return "starting";
  return "";
}

// Older engines give no State: the status text begins with it.
std::string StateOf(const std::string& state, const std::string& status) {
  if (!state.empty()) return state;
  // A paused container's text still begins with "Up", as in "Up 5 minutes (Paused)", so the suffix
  // decides.
  if (status.starts_with("Up"))
    return status.find("(Paused)") != std::string::npos ? "paused" : "running";
  if (status.starts_with("Exited")) return "exited";
  if (status.starts_with("Restarting")) return "restarting";
  if (status == "Created") return "created";
  if (status.starts_with("Dead")) return "dead";
  return "unknown";
}

// "Exited (137) 3 minutes ago" -> "137".
std::string ExitOf(const std::string& status) {
  if (!status.starts_with("Exited (")) return "";
  size_t close = status.find(')');
  if (close == std::string::npos) return "";
  // 8 is the length of "Exited (". In "Exited (137) 3 minutes ago" the parenthesis closes at index
  // 11, so 3 characters from 8 give "137".
  return status.substr(8, close - 8);
}

// Only published ports ("HOST->CONTAINER"); a binding to every address drops the address, so the
// IPv4 and IPv6 forms of one port read as one.
std::vector<std::string> PublishedPorts(const std::string& ports) {
  std::vector<std::string> published;
  size_t start = 0;
  while (start < ports.size()) {
    size_t end = ports.find(", ", start);
    if (end == std::string::npos) end = ports.size();
    std::string entry = ports.substr(start, end - start);
    // Skips the two characters of ", "; after the last entry this lands past the end and stops the
    // loop.
    start = end + 2;
    size_t arrow = entry.find("->");
    // An entry such as "9000/tcp" is exposed but not published.
    if (arrow == std::string::npos) continue;
    std::string host = entry.substr(0, arrow);
    for (std::string_view any : {"0.0.0.0:", ":::", "[::]:"}) {
      if (host.starts_with(any)) {
        host.erase(0, any.size());
        break;
      }
    }
    std::string port = host + entry.substr(arrow);
    if (std::find(published.begin(), published.end(), port) == published.end()) {
      published.push_back(port);
    }
  }
  return published;
}

// The first line docker wrote to its error stream, which names the fault.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Lists the stack's containers, stopped ones included, and turns docker's failures into messages a
// user can act on. The project name in the filter comes from the absolute folder path and must
// match the name Compose labelled the containers with, or the list comes back empty without an
// error.
Result<std::vector<ServiceState>> Containers(const routing::Deps& deps, const std::string& abs) {
  Command ps = routing::DockerCommand(
      deps.project_dir, {"ps", "-a", "--filter",
                         "label=com.docker.compose.project=" + config::ComposeProjectName(abs),
                         "--format", "{{json .}}"});
  ps.out = Stream::kCapture;
  ps.err = Stream::kCapture;
  Outcome outcome;
  Status ran = deps.runner.Run(ps, &outcome);
  if (ran) return ParseContainers(outcome.out);
  if (ran.error().Is(ErrNotFound())) {
    return Fail("docker not found in PATH (install Docker, then try again)");
  }
  const std::string said = FirstLine(outcome.err);
  // An empty error stream leaves the runner's error as the only cause.
  Error cause = said.empty() ? ran.error() : ran.error().Wrap(said);
  if (said.find("Cannot connect to the Docker daemon") != std::string::npos ||
      said.find("error during connect") != std::string::npos) {
    return Fail(
        cause.Wrap("cannot reach the Docker engine (is it running? start it, then try again)"));
  }
  return Fail(cause.Wrap("docker ps failed"));
}

// As `orvik run` asks it: the marker is there (followed when a link).
bool SiteInitialized(const std::string& dir) {
  struct stat info {};
  return ::stat(fs::Join(dir, kSiteMarker).c_str(), &info) == 0;
}

std::string Pad(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Join(const std::vector<std::string>& words, const char* separator) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

}  // namespace

Result<std::vector<std::string>> DeclaredServices(const std::string& dir) {
  auto data = fs::ReadFile(fs::Join(dir, "compose.yml"));
  if (!data) return Fail(data.error().Wrap("failed to read compose.yml"));
  auto model = compose::ParseCompose(*data);
  if (!model) return Fail(model.error().Wrap("failed to read compose.yml"));
  std::vector<std::string> names;
  for (const auto& [name, service] : model->services) names.push_back(name);
  return names;
}

std::vector<ServiceState> ParseContainers(const std::string& lines) {
  std::vector<ServiceState> containers;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // next check skips it.
    Json object = Json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!object.is_object()) continue;
    std::string service;
    bool one_off = false;
    for (const auto& piece : LabelPieces(StringField(object, "Labels"))) {
      if (piece.starts_with(kServiceLabel))
        service = piece.substr(std::string(kServiceLabel).size());
      if (piece == kOneOffLabel) one_off = true;
    }
    if (service.empty() || one_off) continue;
    const std::string status = StringField(object, "Status");
    containers.push_back({.name = service,
                          .state = StateOf(StringField(object, "State"), status),
                          .health = HealthOf(status),
                          .exit = ExitOf(status),
                          .ports = PublishedPorts(StringField(object, "Ports"))});
  }
  // Stable, so several containers of one service keep the order docker listed them in.
  std::stable_sort(containers.begin(), containers.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  return containers;
}

std::string SiteURL(const std::string& host_name, int port) {
  const std::string port_text = port > 0 ? ":" + std::to_string(port) : "";
  if (host_name.empty()) return "http://localhost" + port_text;
  std::string url = host_name;
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) {
    url = "http://" + url;
    // "http" has 4 characters, so "://" now starts at index 4.
    scheme = 4;
  }
  std::string_view authority = std::string_view(url).substr(scheme + 3);
  authority = authority.substr(0, authority.find('/'));
  // A port after the host, not a colon inside a bracketed IPv6 address.
  const size_t colon = authority.rfind(':');
  // In "[::1]" a ']' follows the last colon, so the colon belongs to the address; in "[::1]:8080"
  // none does, so 8080 is the port.
  const bool has_port =
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos;
  if (has_port) return url;
  const size_t host_end = scheme + 3 + authority.size();
  return url.substr(0, host_end) + port_text + url.substr(host_end);
}

Result<StackStatus> ReadStatus(const routing::Deps& deps) {
  auto cfg = config::LoadConfig(deps.project_dir);
  if (!cfg) return Fail(cfg.error().Wrap("no configuration found"));
  auto abs = fs::Abs(deps.project_dir);
  if (!abs) return Fail(abs.error());
  // A stack without its compose file still has containers to show.
  auto declared = DeclaredServices(deps.project_dir);
  if (!declared && declared.error().IsNotExist()) declared = std::vector<std::string>{};
  // Other faults, such as a file that does not parse, do end the read.
  if (!declared) return Fail(declared.error());
  auto containers = Containers(deps, *abs);
  if (!containers) return Fail(containers.error());

  StackStatus status{.project = fs::Base(*abs),
                     .url = SiteURL(cfg->host_name, cfg->port),
                     .site_initialized = SiteInitialized(deps.project_dir)};
  // Declared services set the order; a service with several containers gets one entry for each,
  // and one with none gets a placeholder.
  for (const auto& name : *declared) {
    bool found = false;
    for (const auto& container : *containers) {
      if (container.name != name) continue;
      status.services.push_back(container);
      found = true;
    }
    if (!found) status.services.push_back({.name = name, .state = kNotRunning});
  }
  // Containers of services compose.yml no longer declares still belong to the stack.
  for (const auto& container : *containers) {
    if (std::find(declared->begin(), declared->end(), container.name) == declared->end()) {
      status.services.push_back(container);
    }
  }
  return status;
}

std::string StatusText(const StackStatus& status) {
  std::string text = fmt::format(
      "Project: {}\nURL:     {}\nSite:    {}\n", status.project, status.url,
      status.site_initialized ? "initialised" : "not initialised (run 'orvik run' to set it up)");
  if (status.services.empty())
    return text + "\nNo services: compose.yml declares none and no container runs.\n";
  struct Row {
    std::string name, state, health, ports;
  };
  // The header counts as a row, so no column gets narrower than its title.
  std::vector<Row> rows{{"SERVICE", "STATE", "HEALTH", "PORTS"}};
  for (const auto& s : status.services) {
    // The exit status joins the state, as in "exited (137)"; a service without a known health
    // shows "-".
    rows.push_back({s.name, s.exit.empty() ? s.state : s.state + " (" + s.exit + ")",
                    s.health.empty() ? "-" : s.health, Join(s.ports, ", ")});
  }
  size_t name_width = 0, state_width = 0, health_width = 0;
  for (const auto& row : rows) {
    name_width = std::max(name_width, row.name.size());
    state_width = std::max(state_width, row.state.size());
    health_width = std::max(health_width, row.health.size());
  }
  text += "\n";
  for (const auto& row : rows) {
    // Two extra spaces separate the columns. PORTS comes last and needs no width; without ports
    // the padding would end the line, so it is trimmed.
    std::string line = Pad(row.name, name_width + 2) + Pad(row.state, state_width + 2) +
                       Pad(row.health, health_width + 2) + row.ports;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

std::string StatusJSON(const StackStatus& status) {
  // Keys in the documented order.
  nlohmann::ordered_json document;
  document["project"] = status.project;
  document["url"] = status.url;
  document["site_initialized"] = status.site_initialized;
  document["services"] = nlohmann::ordered_json::array();
  for (const auto& s : status.services) {
    nlohmann::ordered_json item;
    item["name"] = s.name;
    item["state"] = s.state;
    // Stays "" where the table shows "-"; the exit status is not part of the document.
    item["health"] = s.health;
    item["ports"] = s.ports;
    document["services"].push_back(std::move(item));
  }
  // Invalid UTF-8 is replaced instead of making dump throw; other non-ASCII text is written as it
  // is.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

Status PrintStatus(const routing::Deps& deps, bool json) {
  // Nothing is printed until the whole read has succeeded, so a script does not get half a
  // document. Stopped services are not an error.
  auto status = ReadStatus(deps);
  if (!status) return Fail(status.error());
  deps.console.Out() << (json ? StatusJSON(*status) : StatusText(*status));
  return Ok();
}

}  // namespace orvik::site

/*
 * Runs the project's checks and turns their verdicts into a report, as text or JSON, and into an
 * exit request on failure. Diagnose starts the token check and two docker calls on their own
 * threads, judges the project's files meanwhile, then passes the engine's facts to the stack check
 * and the stack's facts to the checks of what runs in it. Verdicts meet in one map keyed by id,
 * which Diagnose's own thread writes while the tasks hand their results back through futures. Each
 * facts struct must be filled before the check that reads it.
 */
#include "site/doctor.h"

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "config/project.h"
#include "platform/exit.h"
#include "platform/fs.h"
#include "routing/docker.h"
#include "routing/routing.h"
#include "site/doctor_checks.h"

namespace orvik::site {
namespace {

using namespace doctor_checks;  // this file runs them all

// Diagnose walks this list to build the report, so a verdict stored under an id that is absent
// here would be dropped, and an id without a verdict comes out as skipped.
const std::vector<std::string> kIds = {
    "docker", "compose",      "engine",      "config",   "compose_file", "build_context",
    "port",   "project_name", "apps_folder", "disk",     "stack",        "database",
    "site",   "scheduler",    "http",        "socketio", "github"};

const char* Mark(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk:
      return "✓";
    case Verdict::kWarning:
      return "!";
    case Verdict::kFailure:
      return "✗";
    case Verdict::kSkipped:
      break;
  }
  return "·";
}

const char* StatusWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk:
      return "ok";
    case Verdict::kWarning:
      return "warning";
    case Verdict::kFailure:
      return "failure";
    case Verdict::kSkipped:
      break;
  }
  return "skipped";
}

// What Diagnose has found out by the time the running stack is looked at.
struct Found {
  // These refer to locals of Diagnose, so a Found must not outlive that call.
  const std::optional<config::Config>& cfg;
  const EngineFacts& engine;
  const StackFacts& stack;
  const std::string& no_stack;  // why the stack could not be looked at, "" when it was
};

// The database, the site and HTTP through the frontend: the three side by side.
void RunningStackChecks(const routing::Deps& deps, const DoctorOptions& options, const Found& found,
                        std::map<std::string, Check>& checks) {
  const std::string& dir = deps.project_dir;
  const routing::Route route = routing::RouteFor(deps.modes);
  const auto& cfg = found.cfg;
  const auto& engine = found.engine;
  const auto& stack = found.stack;
  const auto& no_stack = found.no_stack;
  // Why a check of the running stack cannot be made, "" when it can.
  auto blocked = [&](const std::vector<std::string>& services) -> std::string {
    if (!no_stack.empty()) return no_stack;
    if (!stack.listed || !stack.AnyRunning()) return "the stack is not running";
    for (const std::string& service : services) {
      if (!stack.Running(service)) return service + " is not running";
    }
    return "";
  };
  const bool in_container = route == routing::Route::kContainer;
  std::vector<std::string> db_services{"mariadb"};
  if (in_container) db_services.push_back(routing::kBackendService);
  std::vector<std::string> site_services;
  if (in_container && !config::HasLocalSitesDir(dir))
    site_services.push_back(routing::kBackendService);
  // Kept apart from blocked() because it matters only to checks that go through "docker compose
  // exec"; HTTP through the frontend can be tried without the plug-in.
  const std::string compose_missing =
      in_container && !engine.compose ? "the Compose plug-in does not answer" : "";

  // The tasks capture locals by reference. A future from std::async waits in its destructor, so
  // even an early exit cannot leave a task running on dead references.
  std::future<Check> database, ping, socket;
  std::string why = blocked(db_services);
  if (why.empty()) why = compose_missing;
  // An empty reason also proves that cfg holds a value: no_stack starts from the unusable
  // configuration, and blocked() returns it first. That is what allows *cfg here and in the HTTP
  // tasks.
  if (why.empty()) {
    database = std::async(std::launch::async, [&] { return DatabaseCheck(deps, *cfg, route); });
  } else {
    checks["database"] = Skip("database", why);
  }
  why = blocked({"frontend"});
  if (why.empty()) {
    ping = std::async(std::launch::async,
                      [&] { return PingCheck(deps, *cfg, options.http_timeout_ms); });
    socket = std::async(std::launch::async,
                        [&] { return SocketCheck(deps, *cfg, options.http_timeout_ms); });
  } else {
    checks["http"] = Skip("http", why);
    checks["socketio"] = Skip("socketio", why);
  }
  // The site's files are read here meanwhile.
  SiteFacts site;
  // With a sites folder on this machine, or outside the container route, the service list is empty
  // and blocked() asks only that some part of the stack runs.
  why = blocked(site_services);
  if (why.empty() && !site_services.empty()) why = compose_missing;
  if (why.empty()) {
    // SiteCheck has to come first, since it fills the site_config that the scheduler's verdict is
    // read from.
    checks["site"] = SiteCheck(deps, route, site);
    checks["scheduler"] = site.site_config ? SchedulerCheck(*site.site_config)
                                           : Skip("scheduler", "the site has no site_config.json");
  } else {
    checks["site"] = Skip("site", why);
    checks["scheduler"] = Skip("scheduler", why);
  }

  // A future is valid only if its task was started; otherwise the skip stored above stays.
  if (database.valid()) checks["database"] = database.get();
  if (ping.valid()) checks["http"] = ping.get();
  if (socket.valid()) checks["socketio"] = socket.get();
}

}  // namespace

const std::vector<std::string>& DoctorCheckIds() { return kIds; }

bool DoctorReport::Failed() const {
  return std::ranges::any_of(checks, [](const Check& c) { return c.verdict == Verdict::kFailure; });
}

// The pointer leads into checks and is good only while that vector is unchanged; an unknown id
// gives nullptr.
const Check* DoctorReport::Find(const std::string& id) const {
  for (const Check& check : checks) {
    if (check.id == id) return &check;
  }
  return nullptr;
}

DoctorReport Diagnose(const routing::Deps& deps, const DoctorOptions& options) {
  const std::string dir = deps.project_dir;
  const std::string abs = fs::Abs(dir).value_or(dir);
  std::map<std::string, Check> checks;

  // Three chains start at once: the GitHub token, docker (then the stack, then what needs it),
  // and the project's own files here.
  auto github = std::async(std::launch::async, [&] { return GitHubCheck(options); });
  // Both docker calls share deps.runner across threads, and later checks do the same, so the
  // runner must accept Run calls made at the same time.
  auto compose_version =
      std::async(std::launch::async, [&] { return ComposeVersion(deps.runner); });
  auto engine_info = std::async(std::launch::async, [&] { return EngineInfo(deps.runner); });

  std::optional<config::Config> cfg;
  // cfg stays empty unless this check passes, so testing cfg below is the same as testing for a
  // valid configuration.
  checks["config"] = ConfigCheck(dir, cfg);
  // Without a configuration this may be no project at all: nothing of one is looked for.
  const std::string no_config = cfg ? "" : "the configuration is not usable";
  RegistryFacts registry;
  if (cfg) {
    checks["compose_file"] = ComposeFileCheck(deps);
    checks["build_context"] = BuildContextCheck(dir);
    checks["project_name"] = ProjectNameCheck(abs, cfg->port, registry);
    checks["apps_folder"] = AppsFolderCheck(dir, *cfg);
  }

  EngineFacts engine;
  JudgeDocker(compose_version.get(), engine_info.get(), engine, checks);
  // JudgeDocker returns early without docker and leaves these two without a verdict. They are
  // filled here, as the final loop would give them the stack's reason instead.
  if (!engine.docker) {
    checks["compose"] = Skip("compose", "docker is not installed");
    checks["engine"] = Skip("engine", "docker is not installed");
  }
  // The task reads engine by reference, so engine must not change after this point.
  auto disk = std::async(std::launch::async, [&] {
    return DiskCheck(dir, engine.engine ? engine.root_dir : "", options.min_free_bytes);
  });
  // The stack and what runs in it wait for the engine; the first reason wins.
  std::string no_stack = no_config;
  if (no_stack.empty() && !engine.docker) no_stack = "docker is not installed";
  if (no_stack.empty() && !engine.engine) no_stack = "the Docker engine does not answer";

  StackFacts stack;
  if (no_stack.empty()) checks["stack"] = StackCheck(deps, abs, options, stack);
  // Needs the containers found by StackCheck and the same-port projects found by ProjectNameCheck.
  // Without a usable engine the container list is empty and the port is still tried.
  if (cfg) checks["port"] = PortCheck(cfg->port, stack, registry);

  RunningStackChecks(deps, options,
                     {.cfg = cfg, .engine = engine, .stack = stack, .no_stack = no_stack}, checks);
  checks["disk"] = disk.get();
  checks["github"] = github.get();

  DoctorReport report{.project = fs::Base(abs)};
  for (const std::string& id : kIds) {
    auto it = checks.find(id);
    // What has no verdict by now was held back by the configuration, docker or the engine, and
    // no_stack carries that very reason.
    report.checks.push_back(it != checks.end() ? it->second : Skip(id, no_stack));
  }
  return report;
}

std::string DoctorText(const DoctorReport& report) {
  std::string text;
  int counts[4] = {0, 0, 0, 0};
  for (const Check& check : report.checks) {
    // The index is the enumerator's value, so counts follows the order of Verdict: ok, warning,
    // failure, skipped. Reordering the enum would mix up the summary.
    ++counts[static_cast<int>(check.verdict)];
    text += fmt::format("{} {}: {}\n", Mark(check.verdict), check.id, check.message);
    if (!check.hint.empty()) text += "    → " + check.hint + "\n";
  }
  text += fmt::format("\n{} ok, {} {}, {} {}, {} skipped\n", counts[0], counts[1],
                      counts[1] == 1 ? "warning" : "warnings", counts[2],
                      counts[2] == 1 ? "failure" : "failures", counts[3]);
  return text;
}

std::string DoctorJSON(const DoctorReport& report) {
  nlohmann::ordered_json document;
  document["project"] = report.project;
  document["checks"] = nlohmann::ordered_json::array();
  for (const Check& check : report.checks) {
    nlohmann::ordered_json item;
    item["id"] = check.id;
    item["status"] = StatusWord(check.verdict);
    item["message"] = check.message;
    item["hint"] = check.hint;
    document["checks"].push_back(std::move(item));
  }
  // Messages can carry raw program output; the replace handler swaps invalid UTF-8 for a
  // replacement character where the default would throw.
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

Status RunDoctor(const routing::Deps& deps, bool json, const DoctorOptions& options) {
  DoctorReport report = Diagnose(deps, options);
  deps.console.Out() << (json ? DoctorJSON(report) : DoctorText(report));
  if (report.Failed()) return Fail(ExitRequest(1));
  return Ok();
}

}  // namespace orvik::site

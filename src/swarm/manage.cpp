// The stack's name, the shared waits, and `swarm status`, `swarm scale`, `swarm rm` and
// `export stack`.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "compose/build_context.h"
#include "compose/compose.h"
#include "compose/stack.h"
#include "config/settings.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "routing/attach.h"
#include "routing/docker.h"
#include "site/status.h"
#include "swarm/internal.h"
#include "swarm/plan.h"
#include "swarm/swarm.h"

namespace orvik::swarm {
namespace {

using routing::Attach;
using Json = nlohmann::json;

// Applied in two ways by StackName: a name taken from the folder is cut to this length, while a
// longer one given by flag is refused.
constexpr size_t kMaxStackName = 40;
// The one service judged by having finished instead of by its replica count; Settled and Replicas
// both branch on this name.
constexpr const char* kConfigurator = "configurator";

// Upper case is not accepted, so StackName lowers the folder's name before filtering it; a flag is
// not lowered, and "Shop" is refused.
bool StackChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Pauses between polls: short at first, never more than a second.
class Backoff {
 public:
  explicit Backoff(Clock& clock) : clock_(clock) {}
  // Doubles after sleeping, so the pauses run 250, 500, 1000, 1000 ms and so on. Sleeping goes
  // through the clock passed in, the same one the callers measure their deadlines with.
  void Pause() {
    clock_.Sleep(delay_);
    delay_ = std::min(delay_ * 2, std::chrono::milliseconds(1000));
  }

 private:
  // Held by reference: the clock must outlive this object.
  Clock& clock_;
  std::chrono::milliseconds delay_{250};
};

// Runs docker in the project directory and hands back its output. What a failure means is left to
// the caller: ListNames treats it as an empty list, Remove stops waiting, and RunProvisionJob
// polls again.
Result<std::string> Captured(const routing::Deps& deps, std::vector<std::string> args) {
  return CaptureOutput(deps.runner, routing::DockerCommand(deps.project_dir, std::move(args)));
}

// Running its replicas, or for the configurator, finished.
bool Settled(const ServiceState& service) { return service.Ready(service.name == kConfigurator); }

// Gives "2/3", or "2/3 updating" during a rolling update. WaitForServices compares this text with
// the last one printed, so whatever is added here also decides when a new progress line appears.
std::string Replicas(const ServiceState& service) {
  if (service.name == kConfigurator) return service.completed ? "done" : "running";
  return std::to_string(service.running) + "/" + std::to_string(service.desired) +
         (service.updating ? " updating" : "");
}

std::string Joined(const std::vector<std::string>& words, const char* separator) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : separator) + word;
  return out;
}

std::vector<std::string> LabelWords(const Node& node) {
  std::vector<std::string> words;
  for (const auto& [key, value] : node.labels) words.push_back(key + "=" + value);
  return words;
}

// The error of the newest task of `service` that has one.
std::string TaskError(const routing::Deps& deps, const std::string& stack,
                      const std::string& service) {
  // Walks the tasks in the order docker lists them and passes over those without an error, so an
  // older task's failure is returned even when the newest task has none.
  auto text = Captured(
      deps, {"service", "ps", "--no-trunc", "--format", kTaskFormat, stack + "_" + service});
  // Empty on failure, which makes WaitForServices fall back on the error kept in the service's
  // state.
  if (!text) return "";
  for (const Task& task : ParseTasks(*text)) {
    if (!task.error.empty()) return task.error;
  }
  return "";
}

// Docker prefixes a stack's volumes with the stack name, so stack "shop" gives "shop_sites",
// "shop_logs" and so on. The list is written out here and has to follow the volumes the stack file
// declares, or `swarm rm` would miss one.
std::vector<std::string> VolumeNames(const std::string& stack) {
  std::vector<std::string> names;
  for (const char* volume : {"sites", "logs", "apps", "db-data", "redis-data"}) {
    names.push_back(stack + "_" + volume);
  }
  return names;
}

// Removes the containers on this engine that carry `label` ("name=value"), running or not:
// finished one-shot containers stay after their service is gone and hold its volumes.
void RemoveContainers(const routing::Deps& deps, const std::string& label) {
  auto left = Captured(deps, {"ps", "-aq", "--filter", "label=" + label});
  if (!left) return;
  std::vector<std::string> args = {"rm", "-f"};
  for (const std::string& id : Lines(*left)) args.push_back(text::TrimSpace(id));
  // The list starts with the two words "rm" and "-f", so a size above two means at least one
  // container was found; `docker rm` without a container is an error.
  if (args.size() > 2) (void)Docker(deps, std::move(args), Attach::kQuiet);
}

// Swarm itself puts this label on the containers of a service. The job's full name is appended to
// find the containers a finished job left behind.
constexpr const char* kServiceNameLabel = "com.docker.swarm.service.name=";

}  // namespace

// A name from the flag must be valid as given, while one from the folder is made to fit: "My
// Shop.v2" is lowered, loses the space and the dot, and becomes "myshopv2". Every command has to
// arrive at the same name, since services, volumes and secrets are found by it.
Result<std::string> StackName(const std::string& project_dir, const std::string& flag) {
  std::string name = flag;
  if (name.empty()) {
    std::error_code ec;
    // Resolved first because the project directory may be a path such as ".", whose own last
    // component holds no usable character.
    std::filesystem::path dir = std::filesystem::weakly_canonical(project_dir, ec);
    if (ec) dir = std::filesystem::absolute(project_dir);
    for (char c : text::AsciiLower(dir.filename().string())) {
      if (StackChar(c)) name += c;
    }
    while (!name.empty() && (name.front() == '_' || name.front() == '-')) name.erase(0, 1);
    // Cut after the leading "_" and "-" are gone, so they don't use up any of the 40 characters.
    if (name.size() > kMaxStackName) name.resize(kMaxStackName);
    if (name.empty()) {
      return Fail("invalid stack name: the folder's name gives none; give one with --stack");
    }
    return name;
  }
  // Calling front() is fine here: an empty flag took the branch above and returned.
  if (name.size() > kMaxStackName || !StackChar(name.front()) || name.front() == '_' ||
      name.front() == '-' || !std::ranges::all_of(name, StackChar)) {
    return Fail("invalid stack name " + text::Quote(name) +
                ": use lower-case letters, digits, \"_\" and \"-\" (at most 40, starting with a "
                "letter or digit)");
  }
  return name;
}

// A configuration returned from here has passed Validate, so callers don't check it again. The two
// prefixes tell a project that could not be loaded from one with bad values.
Result<config::Config> LoadProject(const std::string& dir) {
  auto cfg = config::LoadConfig(dir);
  if (!cfg) return Fail(cfg.error().Wrap("no configuration found"));
  ORVIK_TRY_WRAP(cfg->Validate(), "invalid configuration");
  return *cfg;
}

// Runs docker with its output going to the console as `mode` says, instead of returning it as
// Captured does. Callers that cast the result to void are doing cleanup where the thing to remove
// may not exist.
Status Docker(const routing::Deps& deps, std::vector<std::string> args, Attach mode) {
  return routing::RunAttached(deps.runner,
                              routing::DockerCommand(deps.project_dir, std::move(args)), mode,
                              deps.console.Out(), deps.console.Err());
}

// Looks for the executable first, so a machine without docker gets that message and not the
// failure of a manager check that could not run.
Status RequireSwarmManager(const routing::Deps& deps) {
  if (!LookPath("docker")) return Fail("docker not found in PATH");
  return RequireManager(deps.runner, deps.project_dir);
}

// The manager check comes first because Docker lists nodes on managers only.
Result<std::vector<Node>> ManagerNodes(const routing::Deps& deps) {
  ORVIK_TRY(RequireSwarmManager(deps));
  return ListNodes(deps.runner, deps.project_dir);
}

// Writes stack.yml last and atomically: if the Dockerfile and resources cannot be written, an
// earlier stack.yml stays as it was.
Status WriteStackFile(const std::string& dir, const std::string& text) {
  ORVIK_TRY_WRAP(compose::WriteEmbeddedDir(dir),
                 "failed to generate local Dockerfile and resources");
  ORVIK_TRY_WRAP(fs::WriteFileAtomic(fs::Join(dir, compose::kStackFile), text, 0644),
                 "failed to write stack.yml");
  return Ok();
}

std::string SiteURLOf(const config::Config& cfg) { return site::SiteURL(cfg.host_name, cfg.port); }

// A listing that fails looks the same as one with no matches, which lets Remove carry on with the
// rest of its cleanup.
std::vector<std::string> ListNames(const routing::Deps& deps, const std::string& kind,
                                   const std::string& filter) {
  auto text = Captured(deps, {kind, "ls", "--filter", filter, "--format", "{{.Name}}"});
  std::vector<std::string> names;
  if (!text) return names;
  for (const std::string& line : Lines(*text)) {
    std::string name = text::TrimSpace(line);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// Polls until every service is settled in the same poll, printing a service's line when its text
// changes. The deadline is tested after a poll, so the state is read at least once even with a
// timeout of zero.
Status WaitForServices(const routing::Deps& deps, const std::string& stack,
                       const std::vector<Node>& nodes, std::chrono::seconds timeout) {
  std::ostream& out = deps.console.Out();
  out << "Waiting for the services to run their replicas (up to " << timeout.count() << " s)...\n";
  auto deadline = deps.clock.Steady() + timeout;
  // The last text printed for each service. A service not seen yet reads as an empty string, which
  // Replicas does not return, so its first state is printed.
  std::map<std::string, std::string> shown;
  Backoff backoff(deps.clock);
  while (true) {
    // An error here ends the wait at once, unlike in RunProvisionJob, where a failed query is
    // retried until the deadline.
    auto states = StackState(deps.runner, deps.project_dir, stack, compose::StackServices(), nodes);
    if (!states) return Fail(states.error());
    // A stack with no services yet counts as not ready; without this, the loop below would have
    // nothing to disprove and the wait would succeed.
    bool ready = !states->empty();
    for (const ServiceState& service : *states) {
      std::string line = Replicas(service);
      if (shown[service.name] != line) {
        out << fmt::format("  {:<13} {}\n", service.name, line);
        out.flush();
        shown[service.name] = line;
      }
      ready = ready && Settled(service);
    }
    if (ready) return Ok();
    if (deps.clock.Steady() >= deadline) {
      std::vector<std::string> late;
      for (const ServiceState& service : *states) {
        if (Settled(service)) continue;
        // Asked for late services once the deadline has passed, since it costs one more docker
        // call for each of them.
        std::string error = TaskError(deps, stack, service.name);
        if (error.empty()) error = service.error;
        late.push_back(service.name + " " + Replicas(service) +
                       (error.empty() ? "" : " (" + error + ")"));
      }
      return Fail("services not ready after " + std::to_string(timeout.count()) +
                  " s: " + Joined(late, "; "));
    }
    backoff.Pause();
  }
}

// Creates the job detached, then follows its tasks by polling. `failure` carries the outcome:
// empty means success, and any text, including the one for a timeout, leads to the error return
// that leaves the job in place.
Status RunProvisionJob(const routing::Deps& deps, const config::Config& cfg,
                       const JobSettings& job_settings, std::chrono::seconds timeout) {
  std::ostream& out = deps.console.Out();
  std::string job = JobService(job_settings.stack);
  // One left by an earlier run that failed: its name must be free.
  (void)Docker(deps, {"service", "rm", job}, Attach::kQuiet);
  out << "Provisioning the site in the job " << job << " on an app node...\n";
  if (auto created = CaptureOutput(deps.runner, JobCommand(deps.project_dir, cfg, job_settings));
      !created) {
    return Fail(created.error().Wrap("failed to start the provisioning job"));
  }
  auto deadline = deps.clock.Steady() + timeout;
  Backoff backoff(deps.clock);
  std::string failure;
  bool done = false;
  while (!done) {
    // A query that fails is skipped and tried again after the pause; the deadline still bounds the
    // loop.
    auto text = Captured(deps, {"service", "ps", "--no-trunc", "--format", kTaskFormat, job});
    if (text) {
      for (const Task& task : ParseTasks(*text)) {
        // Matched by prefix because docker adds the age to the state, as in "Complete 3 seconds
        // ago".
        if (task.current.starts_with("Complete")) done = true;
        if (task.current.starts_with("Failed") || task.current.starts_with("Rejected")) {
          // The state text stands in for a missing error so that `failure` is not left empty,
          // which would be read as success below. A failed task also outweighs a completed one in
          // the same list.
          failure = task.error.empty() ? task.current : task.error;
          done = true;
        }
      }
    }
    // Comes before the deadline test, so a job seen finished in the last poll is not reported as a
    // timeout.
    if (done) break;
    if (deps.clock.Steady() >= deadline) {
      failure = "it did not finish within " + std::to_string(timeout.count()) + " s";
      break;
    }
    backoff.Pause();
  }
  // The log is shown on success and on failure, and before the service is removed, because Docker
  // drops a service's logs with it.
  out << "The provisioning job's log:\n";
  (void)Docker(deps, {"service", "logs", "--raw", job}, Attach::kOutput);
  if (!failure.empty()) {
    return Fail("provisioning job failed: " + failure + " (the job " + job +
                " is kept for its logs: docker service logs " + job + ")");
  }
  (void)Docker(deps, {"service", "rm", job}, Attach::kQuiet);
  // Removing the service can leave its finished container on this engine, and that container would
  // still hold the volumes it mounted.
  RemoveContainers(deps, kServiceNameLabel + job);
  out << "✓ Site provisioned\n";
  return Ok();
}

// Checks the configuration and the stack name before asking docker anything. Both output forms are
// built from the same service and node lists, and a stack that is not deployed is a normal result,
// not an error.
Status PrintStatus(const routing::Deps& deps, const std::string& stack_flag, bool json) {
  auto cfg = LoadProject(deps.project_dir);
  if (!cfg) return Fail(cfg.error());
  auto stack = StackName(deps.project_dir, stack_flag);
  if (!stack) return Fail(stack.error());
  auto nodes = ManagerNodes(deps);
  if (!nodes) return Fail(nodes.error());
  auto states = StackState(deps.runner, deps.project_dir, *stack, compose::StackServices(), *nodes);
  if (!states) return Fail(states.error());
  std::ostream& out = deps.console.Out();
  std::string url = SiteURLOf(*cfg);
  if (json) {
    Json doc = {{"stack", *stack}, {"url", url}, {"deployed", !states->empty()}};
    // Set explicitly so that a stack without services yields an empty list and not a missing key.
    doc["services"] = Json::array();
    for (const ServiceState& s : *states) {
      doc["services"].push_back({{"name", s.name},
                                 {"desired", s.desired},
                                 {"running", s.running},
                                 {"completed", s.completed},
                                 {"updating", s.updating},
                                 {"nodes", s.nodes},
                                 {"error", s.error}});
    }
    doc["nodes"] = Json::array();
    for (const Node& n : *nodes) {
      doc["nodes"].push_back({{"hostname", n.hostname},
                              {"role", n.role},
                              {"state", n.state},
                              {"availability", n.availability},
                              {"labels", LabelWords(n)}});
    }
    out << doc.dump(2) << "\n";
    return Ok();
  }
  out << "Stack: " << *stack << "\nURL:   " << url << "\n\n";
  if (states->empty()) {
    out << "The stack is not deployed (run `orvik swarm deploy`).\n";
  } else {
    // The header and the rows below use the same widths. They are minimums: a longer value shifts
    // its row and is not cut.
    out << fmt::format("{:<13} {:<9} {:<20} {}\n", "SERVICE", "REPLICAS", "NODES", "LAST ERROR");
    for (const ServiceState& s : *states) {
      std::string nodes_text = s.nodes.empty() ? "-" : Joined(s.nodes, ",");
      out << fmt::format("{:<13} {:<9} {:<20} {}\n", s.name, Replicas(s), nodes_text, s.error);
    }
  }
  out << "\n"
      << fmt::format("{:<20} {:<8} {:<8} {:<13} {}\n", "NODE", "ROLE", "STATE", "AVAILABILITY",
                     "LABELS");
  for (const Node& n : *nodes) {
    out << fmt::format("{:<20} {:<8} {:<8} {:<13} {}\n", n.hostname, n.role, n.state,
                       n.availability, Joined(LabelWords(n), ", "));
  }
  return Ok();
}

// Rejects bad names and counts through ParseReplicas before docker is called. The scale command is
// detached, so progress and the timeout come from WaitForServices, which waits for the whole stack
// and not just the services named.
Status Scale(const routing::Deps& deps, const std::string& stack_flag,
             const std::vector<std::string>& assignments) {
  if (assignments.empty()) return Fail("swarm scale: give SERVICE=N");
  auto stack = StackName(deps.project_dir, stack_flag);
  if (!stack) return Fail(stack.error());
  auto replicas = ParseReplicas(assignments);
  if (!replicas) return Fail(replicas.error());
  auto nodes = ManagerNodes(deps);
  if (!nodes) return Fail(nodes.error());
  std::vector<std::string> args = {"service", "scale", "--detach"};
  for (const auto& [service, count] : *replicas) {
    // With stack "shop", the assignment backend=3 becomes "shop_backend=3".
    args.push_back(*stack + "_" + service + "=" + std::to_string(count));
  }
  ORVIK_TRY_WRAP(Docker(deps, std::move(args), Attach::kQuiet), "docker service scale failed");
  return WaitForServices(deps, *stack, *nodes,
                         std::chrono::seconds(config::settings::SwarmReadySeconds()));
}

// The order matters: services go first, then the containers they leave, and after those the
// network, secrets, configs and volumes, which Docker refuses to remove while in use. Only the
// manager check and `docker stack rm` can fail the command; later steps take what they can get.
Status Remove(const routing::Deps& deps, const std::string& stack_flag, bool volumes) {
  auto stack = StackName(deps.project_dir, stack_flag);
  if (!stack) return Fail(stack.error());
  ORVIK_TRY(RequireSwarmManager(deps));
  std::ostream& out = deps.console.Out();
  (void)Docker(deps, {"service", "rm", JobService(*stack)}, Attach::kQuiet);
  ORVIK_TRY_WRAP(Docker(deps, {"stack", "rm", *stack}, Attach::kOutput), "docker stack rm failed");
  // The stack's containers go away after the command returns; a volume or network in use by
  // one cannot be removed, and finished one-shot containers stay until removed.
  std::string label = "label=com.docker.stack.namespace=" + *stack;
  // Waits at most a minute for running containers to stop. Whatever remains then, running or
  // finished, is removed by force below.
  auto deadline = deps.clock.Steady() + std::chrono::seconds(60);
  Backoff backoff(deps.clock);
  while (deps.clock.Steady() < deadline) {
    auto running = Captured(deps, {"ps", "-q", "--filter", label});
    if (!running || text::TrimSpace(*running).empty()) break;
    backoff.Pause();
  }
  RemoveContainers(deps, "com.docker.stack.namespace=" + *stack);
  // The job is started with `docker service create` and not from the stack file, so its containers
  // are looked up by service name.
  RemoveContainers(deps, kServiceNameLabel + JobService(*stack));
  (void)Docker(deps, {"network", "rm", *stack + "_" + compose::kNetwork}, Attach::kQuiet);
  for (const auto& [kind, filter] : std::vector<std::pair<std::string, std::string>>{
           {"secret", "label=orvik.stack=" + *stack}, {"config", label}}) {
    for (const std::string& name : ListNames(deps, kind, filter)) {
      // One that cannot be removed is passed over without a message; the output names those that
      // are really gone.
      if (Docker(deps, {kind, "rm", name}, Attach::kQuiet)) {
        out << "Removed the " << kind << " " << name << "\n";
      }
    }
  }
  std::vector<std::string> names = VolumeNames(*stack);
  if (!volumes) {
    out << "Kept the volumes " << Joined(names, ", ")
        << " (each on the nodes that ran the stack); `orvik swarm rm --volumes` removes those on "
           "this engine.\n";
    return Ok();
  }
  std::vector<std::string> removed;
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    // A failed removal can mean that the volume is in use or that this engine has none by that
    // name. Inspect succeeds in the first case alone, so absent volumes appear in neither list.
    if (Docker(deps, {"volume", "rm", name}, Attach::kQuiet)) {
      removed.push_back(name);
    } else if (Docker(deps, {"volume", "inspect", name}, Attach::kQuiet)) {
      kept.push_back(name);
    }
  }
  out << "Removed the volumes on this engine: "
      << (removed.empty() ? "none" : Joined(removed, ", ")) << "\n";
  if (!kept.empty()) out << "Could not remove (still in use): " << Joined(kept, ", ") << "\n";
  out << "Volumes on other nodes are kept: remove them there with `docker volume rm`.\n";
  // Reached only when the volumes were to be removed as well. The marker is deleted if it names
  // this stack; one that names another stack stays.
  std::string marker = fs::Join(deps.project_dir, kSwarmSiteMarker);
  if (auto held = fs::ReadFile(marker); held && text::TrimSpace(*held) == *stack) {
    (void)fs::Remove(marker);
  }
  return Ok();
}

// Needs no manager check, since the names and the text are worked out from the project alone.
Status ExportStack(const routing::Deps& deps, const std::string& stack_flag) {
  auto cfg = LoadProject(deps.project_dir);
  if (!cfg) return Fail(cfg.error());
  auto stack = StackName(deps.project_dir, stack_flag);
  if (!stack) return Fail(stack.error());
  compose::StackOptions options{.image = compose::ImageReference(*cfg)};
  // PlanStackFile fills this with the passwords. They are not needed here: the file gets the
  // secrets' names through `options`.
  std::vector<SecretPlan> secrets;
  auto text = PlanStackFile(*stack, *cfg, options, secrets);
  if (!text) return Fail(text.error());
  ORVIK_TRY(WriteStackFile(deps.project_dir, *text));
  deps.console.Out() << "Wrote stack.yml for the stack " << *stack
                     << " (the secrets it names are made by `orvik swarm deploy`)\n";
  return Ok();
}

}  // namespace orvik::swarm

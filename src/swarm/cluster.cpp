/*
 * Turns the tab-separated text that the docker command line prints into nodes, tasks and
 * per-service states. Lines and Fields split the text, and the parsers pad each record to a fixed
 * width before they index it. ListNodes first builds the nodes and then marks labels on them from
 * one more listing per label. StackState asks for the services, then the tasks, has Summarize
 * merge the two by short service name, and last refines the result with the state of updates. A
 * failing docker call reaches the caller with the last line docker wrote on standard error.
 */
#include "swarm/cluster.h"

#include <algorithm>
#include <sstream>

#include "compose/stack.h"
#include "platform/text.h"
#include "routing/docker.h"

namespace orvik::swarm {

// Tabs at the ends of a line are kept, because they stand for empty columns that Fields must still
// see.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    // getline takes off only the "\n", so a "\r\n" ending would otherwise leave "\r" in the last
    // column.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!text::TrimSpace(line).empty()) lines.push_back(line);
  }
  return lines;
}

namespace {

// Empty columns are kept: "a\t\tb" gives "a", "", "b". The result has at least one field, even for
// an empty line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    // For the last field `tab` is npos; the count is then larger than what is left, and substr
    // stops at the end of the line.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// "1/1", "0/1 (1/1 completed)", "2/3 (max 1 per node)": the desired count after the "/".
int DesiredOf(const std::string& replicas) {
  // The first slash counts and reading stops at the first non-digit, so "0/1 (1/1 completed)"
  // gives 1. Text without a slash, or without a digit after it, gives 0.
  size_t slash = replicas.find('/');
  if (slash == std::string::npos) return 0;
  int desired = 0;
  for (size_t i = slash + 1; i < replicas.size() && replicas[i] >= '0' && replicas[i] <= '9'; ++i) {
    desired = desired * 10 + (replicas[i] - '0');
  }
  return desired;
}

// "shop_backend.1" -> "backend"; "" for a task of another stack.
std::string ServiceOfTask(std::string_view stack, const std::string& task) {
  std::string prefix = std::string(stack) + "_";
  if (!task.starts_with(prefix)) return "";
  std::string rest = task.substr(prefix.size());
  // Cuts at the last dot only, so a service name that has dots itself stays whole: "shop_my.app.2"
  // gives "my.app".
  return rest.substr(0, rest.rfind('.'));
}

}  // namespace

// A label that is absent and one with another value, such as "false", both count as not set.
bool Node::Has(std::string_view label) const {
  auto it = labels.find(std::string(label));
  return it != labels.end() && it->second == "true";
}

std::vector<Node> ParseNodeList(std::string_view text) {
  std::vector<Node> nodes;
  for (const std::string& line : Lines(text)) {
    std::vector<std::string> f = Fields(line);
    // A short line gets empty columns, so the indexes below stay in range.
    f.resize(5);
    // A worker's manager status is empty. "n1\thost1\tReady\tActive\tLeader" becomes a manager
    // with state "ready" and availability "active". The labels stay empty until MarkLabel.
    nodes.push_back({.id = text::TrimSpace(f[0]),
                     .hostname = text::TrimSpace(f[1]),
                     .role = text::TrimSpace(f[4]).empty() ? "worker" : "manager",
                     .state = text::AsciiLower(text::TrimSpace(f[2])),
                     .availability = text::AsciiLower(text::TrimSpace(f[3]))});
  }
  return nodes;
}

// Ids must match in full; one that is not among `nodes` is ignored.
void MarkLabel(std::string_view ids_text, const std::string& label, std::vector<Node>& nodes) {
  for (const std::string& line : Lines(ids_text)) {
    std::string id = text::TrimSpace(line);
    for (Node& node : nodes) {
      if (node.id == id) node.labels[label] = "true";
    }
  }
}

namespace {
// Untruncated task errors come in double quotes.
std::string Unquoted(std::string text) {
  // A lone quote is both front and back of its text; the size check leaves it as it is.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}
}  // namespace

// Keeps the order of the listing, which Summarize relies on when it takes the first error of a
// service.
std::vector<Task> ParseTasks(std::string_view text) {
  std::vector<Task> tasks;
  for (const std::string& line : Lines(text)) {
    std::vector<std::string> f = Fields(line);
    f.resize(5);
    std::string name = f[0];
    // A table's history rows start with "\_ "; the format gives the bare name, but be lenient.
    if (name.starts_with("\\_ ")) name = name.substr(3);
    tasks.push_back({.name = text::TrimSpace(name),
                     .node = text::TrimSpace(f[1]),
                     .desired = text::TrimSpace(f[2]),
                     .current = text::TrimSpace(f[3]),
                     .error = Unquoted(text::TrimSpace(f[4]))});
  }
  return tasks;
}

// A finished job runs no task any more, so it is judged by `completed` and not by its count. Any
// other service may exceed its desired count, and one scaled to 0 is ready at once.
bool ServiceState::Ready(bool run_to_completion) const {
  if (updating) return false;
  return run_to_completion ? completed : running >= desired;
}

void MarkUpdates(std::string_view inspect_text, std::vector<ServiceState>& states) {
  for (const std::string& line : Lines(inspect_text)) {
    std::vector<std::string> f = Fields(line);
    // A service without an update status prints its id and a tab only, so the state and message
    // columns may have to be added.
    f.resize(3);
    for (ServiceState& state : states) {
      if (state.id.empty() || state.id != f[0]) continue;
      // Assigned, not just set: any other state clears the flag. A paused update is thus not under
      // way, and its message replaces an error found earlier.
      state.updating = f[1] == "updating" || f[1] == "rollback_started";
      if (f[1] == "paused" || f[1] == "rollback_paused") {
        state.error = "update paused: " + text::TrimSpace(f[2]);
      }
    }
  }
}

std::vector<ServiceState> Summarize(std::string_view stack, std::string_view services_text,
                                    const std::vector<Task>& tasks,
                                    const std::vector<std::string>& order,
                                    const std::vector<Node>& nodes) {
  std::map<std::string, ServiceState> by_name;
  for (const std::string& line : Lines(services_text)) {
    std::vector<std::string> f = Fields(line);
    f.resize(3);
    // The added dot lets a service name pass as a task name: "shop_backend." gives "backend".
    // Without it a name with a dot in it would lose its last part.
    std::string name = ServiceOfTask(stack, f[1] + ".");
    if (name.empty()) continue;
    by_name[name] = {.id = f[0], .name = name, .desired = DesiredOf(f[2])};
  }
  // A host missing from a non-empty `nodes` counts as not ready; with no nodes given every host is
  // ready.
  auto node_ready = [&](const std::string& hostname) {
    for (const Node& node : nodes) {
      if (node.hostname == hostname) return node.state == "ready";
    }
    return nodes.empty();
  };
  // emplace keeps the first error listed for a service and ignores the later ones.
  std::map<std::string, std::string> first_error;
  for (const Task& task : tasks) {
    std::string name = ServiceOfTask(stack, task.name);
    auto it = by_name.find(name);
    if (it == by_name.end()) continue;
    ServiceState& service = it->second;
    if (task.current.starts_with("Complete")) service.completed = true;
    // Both columns are needed: a task that is being shut down can still report that it runs.
    if (task.desired == "Running" && task.current.starts_with("Running")) {
      if (node_ready(task.node)) {
        ++service.running;
        // Two replicas on one node count twice as running but name the node once.
        if (std::find(service.nodes.begin(), service.nodes.end(), task.node) ==
            service.nodes.end()) {
          service.nodes.push_back(task.node);
        }
      } else if (service.error.empty()) {
        service.error = "node " + task.node + " is down";
      }
    }
    // The current attempt's error first (it says why a task waits), else the newest failure.
    if (!task.error.empty()) {
      if (task.desired == "Running" && service.error.empty()) service.error = task.error;
      first_error.emplace(name, task.error);
    }
  }
  std::vector<ServiceState> out;
  // Moves a service out and erases it, so a name that `order` repeats or that the stack lacks adds
  // nothing, and what remains in the map is what `order` did not name.
  auto take = [&](const std::string& name) {
    auto it = by_name.find(name);
    if (it == by_name.end()) return;
    ServiceState state = std::move(it->second);
    by_name.erase(it);
    // An old failure matters only while replicas are missing: at 1 of 1 it is dropped, at 1 of 2
    // it is shown.
    if (state.error.empty() && state.running < state.desired && first_error.contains(name)) {
      state.error = first_error[name];
    }
    out.push_back(std::move(state));
  };
  for (const std::string& name : order) take(name);
  // The names are copied first because take erases from the map, which would invalidate the
  // iterator of a loop over it.
  std::vector<std::string> rest;
  for (const auto& [name, state] : by_name) rest.push_back(name);
  for (const std::string& name : rest) take(name);
  return out;
}

Result<std::string> CaptureOutput(ProcessRunner& runner, Command command) {
  command.out = Stream::kCapture;
  command.err = Stream::kCapture;
  Outcome outcome;
  auto status = runner.Run(command, &outcome);
  if (status) return outcome.out;
  // Trimmed first, or a final newline would make the last line empty. With nothing on standard
  // error the runner's own error is returned as it is.
  std::string err = text::TrimSpace(outcome.err);
  if (err.empty()) return Fail(status.error());
  size_t last = err.rfind('\n');
  return Fail(status.error().Wrap(last == std::string::npos ? err : err.substr(last + 1)));
}

namespace {
Result<std::string> DockerOutput(ProcessRunner& runner, const std::string& dir,
                                 std::vector<std::string> args, const std::string& context) {
  auto out = CaptureOutput(runner, routing::DockerCommand(dir, std::move(args)));
  if (!out) return Fail(out.error().Wrap(context));
  return out;
}
}  // namespace

Result<std::vector<Node>> ListNodes(ProcessRunner& runner, const std::string& dir) {
  auto list =
      DockerOutput(runner, dir, {"node", "ls", "--format", kNodeFormat}, "docker node ls failed");
  if (!list) return Fail(list.error());
  std::vector<Node> nodes = ParseNodeList(*list);
  // The node format has no label column, so each label takes a filtered listing. If one of them
  // fails the whole call fails, rather than showing a node without a label it has.
  for (const char* label : {compose::kDataLabel, compose::kAppLabel}) {
    auto ids = DockerOutput(
        runner, dir, {"node", "ls", "-q", "--filter", std::string("node.label=") + label + "=true"},
        "docker node ls failed");
    if (!ids) return Fail(ids.error());
    MarkLabel(*ids, label, nodes);
  }
  return nodes;
}

Status RequireManager(ProcessRunner& runner, const std::string& dir) {
  auto info = DockerOutput(
      runner, dir, {"info", "--format", "{{.Swarm.LocalNodeState}}\t{{.Swarm.ControlAvailable}}"},
      "Docker daemon is not running");
  if (!info) return Fail(info.error());
  // Without the trim the second field would be "true\n" and never match. A worker gives "active"
  // and "false" and is refused.
  std::vector<std::string> f = Fields(text::TrimSpace(*info));
  f.resize(2);
  if (f[0] != "active" || f[1] != "true") {
    return Fail(
        "this engine is not a Swarm manager: run `docker swarm init` (or run this on a manager "
        "of your swarm)");
  }
  return Ok();
}

Result<std::vector<ServiceState>> StackState(ProcessRunner& runner, const std::string& dir,
                                             const std::string& stack,
                                             const std::vector<std::string>& order,
                                             const std::vector<Node>& nodes) {
  auto services = DockerOutput(
      runner, dir, {"stack", "services", stack, "--format", "{{.ID}}\t{{.Name}}\t{{.Replicas}}"},
      "docker stack services failed");
  if (!services) return Fail(services.error());
  // A stack without services is an empty result, not an error, and ends here before docker is
  // asked about its tasks.
  if (Lines(*services).empty()) return std::vector<ServiceState>{};
  auto tasks =
      DockerOutput(runner, dir, {"stack", "ps", stack, "--no-trunc", "--format", kTaskFormat},
                   "docker stack ps failed");
  if (!tasks) return Fail(tasks.error());
  std::vector<ServiceState> states = Summarize(stack, *services, ParseTasks(*tasks), order, nodes);
  // One call inspects all the services, with their ids as the last arguments.
  std::vector<std::string> args = {"service", "inspect", "--format", kUpdateFormat};
  for (const ServiceState& state : states) args.push_back(state.id);
  // Only a refinement of the counts: without it the tasks still tell most of the story.
  if (auto updates = CaptureOutput(runner, routing::DockerCommand(dir, std::move(args)))) {
    MarkUpdates(*updates, states);
  }
  return states;
}

}  // namespace orvik::swarm

// What the swarm looks like from its manager: the nodes with their labels, and the stack's tasks
// summed up per service. The parsers are pure; the docker calls that feed them are in
// cluster.cpp.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"

namespace orvik::swarm {

// The lines of a command's output, blank ones left out, line ends trimmed.
std::vector<std::string> Lines(std::string_view text);

struct Node {
  std::string id;
  std::string hostname;
  std::string role;                           // "manager" or "worker"
  std::string state;                          // "ready", "down", ...
  std::string availability;                   // "active", "pause", "drain"
  std::map<std::string, std::string> labels;  // the placement labels it carries
  bool Has(std::string_view label) const;     // label set to "true"
};

// `docker node ls --format kNodeFormat`: one node a line (state and availability lower-cased; a
// manager status of any kind makes the node a manager).
inline constexpr const char* kNodeFormat =
    "{{.ID}}\t{{.Hostname}}\t{{.Status}}\t{{.Availability}}\t{{.ManagerStatus}}";
std::vector<Node> ParseNodeList(std::string_view text);
// Sets `label`=true on the nodes whose ids `ids_text` lists (`docker node ls -q --filter
// node.label=LABEL=true`).
void MarkLabel(std::string_view ids_text, const std::string& label, std::vector<Node>& nodes);

// One line of `docker service ps --no-trunc --format` with kTaskFormat.
struct Task {
  std::string name;  // "shop_backend.1"
  std::string node;
  std::string desired;  // "Running", "Shutdown", "Complete"
  std::string current;  // "Running 5 seconds ago", "Pending 2 seconds ago", "Complete ..."
  std::string error;
};
inline constexpr const char* kTaskFormat =
    "{{.Name}}\t{{.Node}}\t{{.DesiredState}}\t{{.CurrentState}}\t{{.Error}}";
std::vector<Task> ParseTasks(std::string_view text);

// A service of the stack as the user sees it.
struct ServiceState {
  std::string id;
  std::string name;  // short name: "backend"
  int desired = 0;
  int running = 0;
  bool completed = false;  // a run-to-completion service whose task ended well
  bool updating = false;   // a rolling update (or its rollback) is still replacing tasks
  std::vector<std::string> nodes;
  std::string error;  // the newest task error, or why a task waits ("no suitable node ...")
  bool Ready(bool run_to_completion) const;
};

// `docker stack services --format '{{.ID}}\t{{.Name}}\t{{.Replicas}}'` ("ab12\tshop_backend\t1/1",
// "cd34\tshop_configurator\t0/1") merged with the tasks. Services in the order of `order`, unknown
// ones after them. A task that runs on a node `nodes` says is not ready does not count as
// running (the manager keeps its last known state); an empty `nodes` trusts every task.
std::vector<ServiceState> Summarize(std::string_view stack, std::string_view services_text,
                                    const std::vector<Task>& tasks,
                                    const std::vector<std::string>& order,
                                    const std::vector<Node>& nodes);

// `docker service inspect --format kUpdateFormat ID...` ("ID\tupdating\t..."): marks the
// services whose update is under way, and gives a paused update's message as their error.
inline constexpr const char* kUpdateFormat =
    "{{.ID}}\t{{if .UpdateStatus}}{{.UpdateStatus.State}}\t{{.UpdateStatus.Message}}{{end}}";
void MarkUpdates(std::string_view inspect_text, std::vector<ServiceState>& states);

// Runs `command` with both outputs captured: its standard output, or its error wrapped around
// the last line it wrote on standard error.
Result<std::string> CaptureOutput(ProcessRunner& runner, Command command);

// Docker calls (through `runner`, from `dir`).
Result<std::vector<Node>> ListNodes(ProcessRunner& runner, const std::string& dir);
// Error "this engine is not a Swarm manager: run `docker swarm init` (or run this on a
// manager)" unless the engine is an active manager.
Status RequireManager(ProcessRunner& runner, const std::string& dir);
// Empty when the stack has no services.
Result<std::vector<ServiceState>> StackState(ProcessRunner& runner, const std::string& dir,
                                             const std::string& stack,
                                             const std::vector<std::string>& order,
                                             const std::vector<Node>& nodes);

}  // namespace orvik::swarm

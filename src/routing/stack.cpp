/*
 * Lists a project's running containers by label and brings chosen services up to date.
 * ApplyToRunning takes one listing before "up" and one after it, and compares container ids to
 * learn which services Compose recreated. The others get a restart, and a failed step ends the
 * sequence.
 */
#include "routing/stack.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "config/project.h"
#include "platform/fs.h"
#include "routing/attach.h"
#include "routing/docker.h"

namespace orvik::routing {
namespace {

std::string ContainerOf(const std::vector<RunningService>& running, const std::string& service) {
  for (const auto& r : running) {
    if (r.service == service) return r.container;
  }
  return "";
}

}  // namespace

Result<std::vector<RunningService>> RunningServices(ProcessRunner& runner, const std::string& dir) {
  // The project name comes from the folder's base name, which a relative path such as "." does not
  // show.
  auto abs = fs::Abs(dir);
  if (!abs) return Fail(abs.error());
  Command ps =
      DockerCommand(dir, {"ps", "--filter",
                          "label=com.docker.compose.project=" + config::ComposeProjectName(*abs),
                          "--format", "{{.Label \"com.docker.compose.service\"}} {{.ID}}"});
  ps.out = Stream::kCapture;
  ps.err = Stream::kCapture;
  Outcome outcome;
  if (auto st = runner.Run(ps, &outcome); !st) {
    // Keeps the first line of docker's error text; without a line feed, find gives npos and substr
    // takes it all.
    std::string cause(outcome.err.substr(0, outcome.err.find('\n')));
    return Fail(cause.empty() ? st.error() : st.error().Wrap(cause));
  }
  std::vector<RunningService> running;
  std::istringstream lines(outcome.out);
  for (std::string service, container; lines >> service >> container;) {
    running.push_back({service, container});
  }
  return running;
}

Command ApplyCommand(const std::string& dir, const std::vector<std::string>& services) {
  std::vector<std::string> up{"up", "-d", "--no-deps"};
  up.insert(up.end(), services.begin(), services.end());
  return ComposeCommand(dir, std::move(up));
}

Status ApplyToRunning(ProcessRunner& runner, const std::string& dir,
                      const std::vector<std::string>& services, std::ostream& out,
                      std::string_view announce) {
  auto before = RunningServices(runner, dir);
  if (!before) return Fail(before.error().Wrap("docker ps"));
  std::vector<std::string> targets;
  for (const auto& service : services) {
    if (!ContainerOf(*before, service).empty()) targets.push_back(service);
  }
  // With no names, "up" would act on the whole compose file and start a stack that is down.
  if (targets.empty()) return Ok();
  if (!announce.empty()) out << announce << "\n";
  ORVIK_TRY(RunAttached(runner, ApplyCommand(dir, targets), Attach::kOutput, out));
  auto after = RunningServices(runner, dir);
  if (!after) return Fail(after.error().Wrap("docker ps"));
  std::vector<std::string> restart{"restart"};
  for (const auto& service : targets) {
    // A changed id means a new container. If backend goes from a1 to b2 while scheduler stays c3,
    // only scheduler is restarted.
    if (ContainerOf(*after, service) == ContainerOf(*before, service)) restart.push_back(service);
  }
  // Only the word "restart" is there; run without names, it would restart the whole stack.
  if (restart.size() == 1) return Ok();
  return RunAttached(runner, ComposeCommand(dir, restart), Attach::kOutput, out);
}

}  // namespace orvik::routing

/*
 * Runs a user's command line in a container and takes the project's compose services down, both
 * through docker compose attached to the console. Docker is looked up in PATH first, so its
 * absence gets its own error before anything starts.
 */
#include "site/container.h"

#include <utility>

#include "config/config.h"
#include "routing/attach.h"
#include "routing/docker.h"
#include "routing/routing.h"

namespace orvik::site {
namespace {

Status RequireDocker() {
  if (!LookPath("docker")) return Fail("docker not found in PATH");
  return Ok();
}

// Adds no quoting, so bash parses the joined text afresh: {"echo", "a b"} becomes "echo a b",
// where bash sees three words.
std::string JoinWords(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

}  // namespace

Status Exec(const routing::Deps& deps, const std::vector<std::string>& words) {
  auto cfg = config::LoadConfig(deps.project_dir);
  if (!cfg) return Fail(cfg.error().Wrap("no configuration found in the current directory"));
  ORVIK_TRY(RequireDocker());
  // A scripted run has no person at a terminal to give one to the container.
  routing::ExecTarget backend{.terminal = deps.modes.simulation ? routing::Terminal::kNone
                                                                : routing::Terminal::kAllocated};
  Command command =
      routing::ComposeExec(deps.project_dir, backend, {"bash", "-c", JoinWords(words)});
  ORVIK_TRY_WRAP(routing::RunAttached(deps.runner, std::move(command),
                                      routing::Attach::kInteractive, deps.console.Out()),
                 "command execution failed");
  return Ok();
}

// Loads no configuration, unlike Exec, so a missing one is no obstacle here.
Status Stop(const routing::Deps& deps) {
  ORVIK_TRY(RequireDocker());
  std::ostream& out = deps.console.Out();
  out << "Stopping Docker Compose services...\n";
  // "down" also removes the containers; named volumes stay, since no volume flag is passed.
  ORVIK_TRY_WRAP(
      routing::RunAttached(deps.runner, routing::ComposeCommand(deps.project_dir, {"down"}),
                           routing::Attach::kOutput, out),
      "failed to stop services");
  out << "Services stopped successfully.\n";
  return Ok();
}

}  // namespace orvik::site

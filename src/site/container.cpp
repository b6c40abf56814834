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

std::string JoinWords(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

}  // namespace

Status Exec(const std::string& project_dir, const std::vector<std::string>& words,
            ProcessRunner& runner, std::ostream& out) {
  auto cfg = config::LoadConfig(project_dir);
  if (!cfg) return Fail(cfg.error().Wrap("no configuration found in the current directory"));
  ORVIK_TRY(RequireDocker());
  // A scripted run has no person at a terminal to give one to the container.
  routing::ExecTarget backend{.terminal = routing::SimulationMode()
                                              ? routing::Terminal::kNone
                                              : routing::Terminal::kAllocated};
  Command command = routing::ComposeExec(project_dir, backend, {"bash", "-c", JoinWords(words)});
  ORVIK_TRY_WRAP(
      routing::RunAttached(runner, std::move(command), routing::Attach::kInteractive, out),
      "command execution failed");
  return Ok();
}

Status Stop(const std::string& project_dir, ProcessRunner& runner, std::ostream& out) {
  ORVIK_TRY(RequireDocker());
  out << "Stopping Docker Compose services...\n";
  ORVIK_TRY_WRAP(routing::RunAttached(runner, routing::ComposeCommand(project_dir, {"down"}),
                                      routing::Attach::kOutput, out),
                 "failed to stop services");
  out << "Services stopped successfully.\n";
  return Ok();
}

}  // namespace orvik::site

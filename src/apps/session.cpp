#include "apps/session.h"

#include "config/validation.h"
#include "platform/text.h"
#include "routing/routing.h"
#include "routing/stack.h"
#include "store/project_files.h"

namespace orvik::apps {

Result<config::Config> LoadProjectConfig(const routing::Deps& deps) {
  auto cfg = config::LoadConfig(deps.project_dir);
  if (!cfg) return Fail(cfg.error().Wrap("no configuration found"));
  return cfg;
}

Status SaveProjectConfig(const routing::Deps& deps, config::Config& cfg) {
  ORVIK_TRY_WRAP(store::SaveConfig(deps.project_dir, cfg), "failed to save config");
  return Ok();
}

Command BenchFor(const routing::Deps& deps, routing::Terminal terminal,
                 const std::vector<std::string>& args) {
  return routing::BenchCommand(routing::RouteFor(deps.modes), terminal, deps.project_dir, args);
}

std::vector<std::string> AppRestartServices() {
  std::vector<std::string> services = routing::AppServices();
  services.push_back(kSiteName);
  return services;
}

void RestartAppServices(const routing::Deps& deps, std::string_view announce) {
  // Simulated runs have no containers to restart.
  if (deps.modes.simulation) return;
  deps.console.Err().flush();
  auto status = routing::ApplyToRunning(deps.runner, deps.project_dir, AppRestartServices(),
                                        deps.console.Out(), announce);
  if (!status) {
    deps.console.Err() << "Warning: failed to restart containers: " << status.error().Text()
                       << "\n";
  }
}

std::string NormalizeAppName(std::string_view text) {
  return orvik::text::AsciiLower(orvik::text::TrimSpace(text));
}

Result<std::string> AppNameArgument(std::string_view text) {
  std::string name = NormalizeAppName(text);
  if (name.empty()) return Fail("invalid app name");
  ORVIK_TRY(config::ValidateAppName(name));
  return name;
}

}  // namespace orvik::apps

#include "apps/session.h"

#include "config/validation.h"
#include "platform/text.h"
#include "routing/routing.h"
#include "routing/stack.h"
#include "store/project_files.h"

namespace orvik::apps {

Result<config::Config> LoadProjectConfig(const Session& session) {
  auto cfg = config::LoadConfig(session.dir);
  if (!cfg) return Fail(cfg.error().Wrap("no configuration found"));
  return cfg;
}

Status SaveProjectConfig(const Session& session, config::Config& cfg) {
  ORVIK_TRY_WRAP(store::SaveConfig(session.dir, cfg), "failed to save config");
  return Ok();
}

std::vector<std::string> AppRestartServices() {
  std::vector<std::string> services = routing::AppServices();
  services.push_back(kSiteName);
  return services;
}

void RestartAppServices(const Session& session, std::string_view announce) {
  // Simulated runs have no containers to restart.
  if (routing::SimulationMode()) return;
  session.err.flush();
  auto status = routing::ApplyToRunning(session.runner, session.dir, AppRestartServices(),
                                        session.out, announce);
  if (!status) {
    session.err << "Warning: failed to restart containers: " << status.error().Text() << "\n";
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

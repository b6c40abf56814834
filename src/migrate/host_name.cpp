// The host-name repair: the current layout needs a host name with its scheme.
#include <fmt/format.h>

#include "config/registry.h"
#include "migrate/migrate.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "store/project_files.h"

namespace orvik::migrate {
namespace {

Result<std::string> AskHostName(Console& console) {
  for (;;) {
    InputLine line = console.PromptLine("Enter Host Name (e.g., http://localhost:2345): ");
    // A last line without its line end still counts as an answer.
    if (!line.ended && line.text.empty()) {
      return Fail(Error("EOF").Wrap("failed to read host name"));
    }
    std::string answer = text::TrimSpace(line.text);
    if (answer.empty()) {
      console.Out() << "Error: Host Name cannot be empty.\n";
    } else if (!ValidHostName(answer)) {
      console.Out() << "Error: Host Name must start with 'http://' or 'https://'.\n";
    } else {
      return answer;
    }
  }
}

// The registry only mirrors the configuration, so a project it does not know, or a registry that
// cannot be read, does not stop the migration.
void UpdateRegistryHostName(const std::string& dir, const std::string& host_name) {
  auto abs = fs::Abs(dir);
  if (!abs) return;
  (void)config::SetProjectHostName(fs::Base(*abs), host_name);
}

}  // namespace

bool ValidHostName(const std::string& host_name) {
  return host_name.starts_with("http://") || host_name.starts_with("https://");
}

Status RepairHostName(const std::string& dir, config::Config& cfg, Console& console) {
  if (ValidHostName(cfg.host_name)) return Ok();
  console.Out() << "Site Host Name is not configured or invalid. A valid host name is required "
                   "for version 1.2.\n";
  auto host_name = AskHostName(console);
  if (!host_name) return Fail(host_name.error());
  cfg.host_name = *host_name;
  ORVIK_TRY_WRAP(store::SaveConfig(dir, cfg), "failed to save configuration");
  UpdateRegistryHostName(dir, cfg.host_name);
  console.Out() << fmt::format("✓ Host Name set to: {}\n", cfg.host_name);
  return Ok();
}

}  // namespace orvik::migrate

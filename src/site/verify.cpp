/*
 * Holds a project's configuration against its compose file. The configuration is loaded, completed
 * with defaults and validated; the compose file is then read and parsed, and the frontend's port
 * is checked before the backend's app variables. A version difference only prints a warning, while
 * the other mismatches end the check. The defaults are filled into the loaded copy alone and are
 * not saved here.
 */
#include "site/verify.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <vector>

#include "compose/reader.h"
#include "config/config.h"
#include "config/settings.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "routing/routing.h"

namespace orvik::site {
namespace {

constexpr const char* kExpectedVersion = "1.0.0";
constexpr const char* kContainerPort = "8080";

// Fields a project may leave empty get the values the rest of the tool would use.
void FillForCheck(config::Config& cfg) {
  if (cfg.image.empty()) cfg.image = config::settings::DefaultImage();
  if (cfg.version.empty()) cfg.version = kExpectedVersion;
  if (cfg.admin_password.empty()) cfg.admin_password = config::settings::FallbackPassword();
}

struct ComposeText {
  std::string name;
  std::string data;
};

Result<ComposeText> ReadCompose(const std::string& dir) {
  auto first = fs::ReadFile(fs::Join(dir, "compose.yml"));
  if (first) return ComposeText{"compose.yml", std::move(*first)};
  auto second = fs::ReadFile(fs::Join(dir, "docker-compose.yml"));
  if (second) return ComposeText{"docker-compose.yml", std::move(*second)};
  // When neither file can be read, the error is that of compose.yml, the preferred name.
  return Fail(first.error().Wrap("missing compose.yml"));
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t pos; (pos = s.find(sep, start)) != std::string::npos; start = pos + 1) {
    parts.push_back(s.substr(start, pos - start));
  }
  // The rest after the last separator is kept even when empty, so "" gives one empty part.
  parts.push_back(s.substr(start));
  return parts;
}

Status CheckPorts(const compose::ComposeService& frontend, int port, const std::string& file) {
  if (frontend.ports.empty()) return Fail("frontend service has no ports mapped");
  for (const std::string& entry : frontend.ports) {
    auto parts = Split(entry, ':');
    if (parts.size() == 2 && parts[1] == kContainerPort && parts[0] == std::to_string(port)) {
      return Ok();
    }
  }
  return Fail(fmt::format("port mismatch between configuration ({}) and {}", port, file));
}

Status CheckApps(const compose::ComposeService& backend, const config::AppsList& apps) {
  auto env = compose::EnvironmentEntries(backend.environment);
  std::vector<std::string> installed;
  // Without INSTALL_APPS the list stays empty, so any configured app fails below.
  if (auto it = env.find("INSTALL_APPS"); it != env.end()) installed = Split(it->second, ',');
  for (const config::App& app : apps) {
    // An app "erpnext" needs APP_ERPNEXT with a value beginning with "1", and its own name as a
    // whole entry of INSTALL_APPS.
    std::string key = "APP_" + text::ToUpper(app.name);
    auto it = env.find(key);
    if (it == env.end() || !it->second.starts_with("1")) {
      return Fail(fmt::format("missing environment variable {} for app {}", key, app.name));
    }
    if (std::find(installed.begin(), installed.end(), app.name) == installed.end()) {
      return Fail(fmt::format("app {} not found in INSTALL_APPS env list", app.name));
    }
  }
  return Ok();
}

}  // namespace

Status Verify(const routing::Deps& deps, const std::string& project_dir) {
  routing::MockBenchInjector(deps.modes);
  std::ostream& out = deps.console.Out();
  auto cfg = config::LoadConfig(project_dir);
  if (!cfg) return Fail(cfg.error().Wrap("failed to load configuration"));
  // Must come before Validate, so that a field left empty is judged by its default.
  FillForCheck(*cfg);
  if (auto valid = cfg->Validate(); !valid) {
    return Fail(valid.error().Wrap("configuration is empty or invalid"));
  }
  if (cfg->version != kExpectedVersion) {
    out << "Warning: configuration version mismatch. Config version: " << cfg->version
        << ", CLI version: " << kExpectedVersion << "\n";
  }
  auto file = ReadCompose(project_dir);
  if (!file) return Fail(file.error());
  if (text::TrimSpace(file->data).empty()) return Fail(file->name + " is empty");
  auto model = compose::ParseCompose(file->data);
  if (!model) {
    return Fail(model.error().Wrap("invalid docker compose structure in " + file->name));
  }
  auto frontend = model->services.find("frontend");
  // Without a frontend there is no port to compare, and the check ends here as passed, before the
  // apps are looked at.
  if (frontend == model->services.end()) return Ok();
  ORVIK_TRY(CheckPorts(frontend->second, cfg->port, file->name));
  auto backend = model->services.find("backend");
  if (backend == model->services.end()) return Ok();
  return CheckApps(backend->second, cfg->apps);
}

}  // namespace orvik::site

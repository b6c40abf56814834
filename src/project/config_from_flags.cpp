#include "project/config_from_flags.h"

#include "config/app_repos.h"
#include "config/password.h"
#include "config/settings.h"
#include "config/validation.h"
#include "platform/text.h"

namespace orvik::project {
namespace {

config::App ParseAppItem(const std::string& item) {
  const std::size_t colon = item.find(':');
  if (colon != std::string::npos && item.find('/') != std::string::npos) {
    return {text::TrimSpace(item.substr(0, colon)), text::TrimSpace(item.substr(colon + 1))};
  }
  return {item, config::GetStandardAppRepo(text::AsciiLower(item))};
}

// The flag when given, else the existing value when there is one, else the fallback.
std::string FirstOf(const std::string& flag, const std::optional<config::Config>& existing,
                    std::string config::Config::*field, const std::string& fallback) {
  if (!flag.empty()) return flag;
  if (existing && !((*existing).*field).empty()) return (*existing).*field;
  return fallback;
}

std::string AdminPassword(const std::optional<config::Config>& existing, const std::string& flag,
                          Console& console) {
  if (!flag.empty()) return flag;
  if (existing && !existing->admin_password.empty()) return existing->admin_password;
  const InputLine typed =
      console.PromptLine("Admin Password (leave empty to auto-generate): ", Echo::kHide);
  // A last line without its line end is taken for no answer, as a blank one is.
  std::string answer = typed.ended ? text::TrimSpace(typed.text) : "";
  if (!answer.empty()) return answer;
  console.Out() << "  → Auto-generated admin password.\n";
  return config::GenerateRandomPassword();
}

}  // namespace

config::AppsList ParseAppsFlag(std::string_view text) {
  config::AppsList apps;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string item = text::TrimSpace(text.substr(0, comma));
    if (!item.empty()) apps.push_back(ParseAppItem(item));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return apps;
}

Result<config::Config> BuildConfigFromFlags(const std::optional<config::Config>& existing,
                                            const FlagValuesForConfig& values, Console& console) {
  config::Config c;
  if (existing) {
    c.db_root_password = existing->db_root_password;
    c.db_password = existing->db_password;
  }
  c.company = values.company;
  c.host_name = FirstOf(values.host_name, existing, &config::Config::host_name,
                        "http://localhost:" + std::to_string(values.port));
  c.port = values.port;
  c.environment = values.environment;
  c.image =
      FirstOf(values.image, existing, &config::Config::image, config::settings::DefaultImage());
  c.version = FirstOf(values.version, existing, &config::Config::version, config::kDefaultVersion);
  if (!values.apps.empty()) {
    c.apps = ParseAppsFlag(values.apps);
  } else if (existing && !existing->apps.empty()) {
    c.apps = existing->apps;
  }
  c.auto_check_version = values.auto_check_version;
  // Everything the flags decide is checked before the password is asked for, so a typo in the
  // name or the port is not reported only after the user has typed a password.
  ORVIK_TRY(config::ValidateCompany(c.company));
  ORVIK_TRY(config::ValidatePort(std::to_string(c.port)));
  ORVIK_TRY(config::ValidateEnvironment(c.environment));
  ORVIK_TRY(config::ValidateDockerImage(c.image));
  ORVIK_TRY(config::ValidateDockerVersion(c.version));
  ORVIK_TRY(config::ValidateAppNames(c.apps));
  c.admin_password = AdminPassword(existing, values.admin_password, console);
  ORVIK_TRY(c.Validate());
  return c;
}

}  // namespace orvik::project

/*
 * Answers each setting afresh from the process environment, with a built-in value behind it, and
 * keeps no state between calls. Text settings share one lookup helper and second counts share
 * another that also checks the number. The release key is the one setting whose lookup can fail,
 * because its variable leads to a file.
 */
#include "config/settings.h"

#include <charconv>
#include <system_error>

#include "platform/env.h"
#include "platform/fs.h"

namespace orvik::config {

namespace settings {
namespace {
// An empty value counts as unset, so ORVIK_GITHUB_HOST="" still gives github.com. Nothing is
// trimmed.
std::string Setting(const char* variable, const char* fallback) {
  std::string value = GetEnv(variable);
  return value.empty() ? std::string(fallback) : value;
}
}  // namespace

std::string UserAgent() { return std::string("orvik/") + kVersion; }

std::string DefaultImage() {
  return Setting("ORVIK_DEFAULT_IMAGE", "ghcr.io/corvane/orvik-erpnext");
}
std::string GitHubHost() { return Setting("ORVIK_GITHUB_HOST", "github.com"); }
std::string GitHubAPIBase() { return Setting("ORVIK_GITHUB_API_BASE", "https://api.github.com"); }
std::string UpdateServerBase() {
  return Setting("ORVIK_UPDATE_SERVER_BASE", "https://releases.corvane.dev/orvik");
}
Result<std::string> ReleasePublicKey() {
  // The project's release key; its private half never leaves the release machine.
  static constexpr const char* kBuiltIn =
      "-----BEGIN PUBLIC KEY-----\n"
      "MCowBQYDK2VwAyEAb8EscItlZo6Bs+K5Zu2g5sw6hRtVb+5hVuO71VfAh40=\n"
      "-----END PUBLIC KEY-----\n";
  std::string path = GetEnv("ORVIK_RELEASE_PUBLIC_KEY");
  if (path.empty()) return std::string(kBuiltIn);
  auto key = fs::ReadFile(path);
  // A named file that cannot be read is an error, not a quiet return to the built-in key.
  if (!key) return Fail(key.error().Wrap("ORVIK_RELEASE_PUBLIC_KEY"));
  return key;
}
std::string DefaultPassword() { return Setting("ORVIK_DEFAULT_PASSWORD", "tulip"); }
std::string FallbackPassword() { return Setting("ORVIK_FALLBACK_PASSWORD", "maple904"); }
std::string FallbackTokenKey() {
  return Setting("ORVIK_TOKEN_KEY", "lumen-harbor-reserve-cipher-7351");
}
namespace {
// A positive whole number of seconds from `name`, or `fallback`.
long SecondsSetting(const char* name, long fallback) {
  long seconds = 0;
  std::string limit = GetEnv(name);
  auto [end, ec] = std::from_chars(limit.data(), limit.data() + limit.size(), seconds);
  // from_chars stops quietly at the first character it cannot use, so `end` must be the end of the
  // text: "90s" parses as 90 but gives the fallback, as do "0" and "-5".
  if (limit.empty() || ec != std::errc() || end != limit.data() + limit.size() || seconds <= 0) {
    return fallback;
  }
  return seconds;
}
}  // namespace

// Zero is never accepted from the variable, so a result of 0 can only be the fallback.
long UpgradeTimeoutSeconds() { return SecondsSetting("ORVIK_UPGRADE_TIMEOUT_SECONDS", 0); }
long SwarmReadySeconds() { return SecondsSetting("ORVIK_SWARM_READY_SECONDS", 600); }
long SwarmProvisionSeconds() { return SecondsSetting("ORVIK_SWARM_PROVISION_SECONDS", 3600); }
bool SkipAutoCheckStep() { return GetEnv("ORVIK_SKIP_AUTO_CHECK_STEP") == "1"; }
std::string MockUpgradeVersions() { return GetEnv("MOCK_UPGRADE_VERSIONS"); }
}  // namespace settings

}  // namespace orvik::config

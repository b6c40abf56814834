// The built-in settings and the product's fixed texts. Every setting is a constant that an
// environment variable can override, so tests and enterprise installs can point it elsewhere.
#pragma once

#include <string>

#include "platform/error.h"

namespace orvik::config {

// A release build names its own version (CMake's ORVIK_VERSION); every other build is 1.3.1.
#ifdef ORVIK_VERSION_TEXT
inline constexpr const char* kVersion = ORVIK_VERSION_TEXT;
#else
inline constexpr const char* kVersion = "1.3.1";
#endif

namespace settings {

// "orvik/" and the version: how this tool names itself to the servers it asks.
std::string UserAgent();

std::string DefaultImage();      // ORVIK_DEFAULT_IMAGE
std::string GitHubHost();        // ORVIK_GITHUB_HOST
std::string GitHubAPIBase();     // ORVIK_GITHUB_API_BASE
std::string UpdateServerBase();  // ORVIK_UPDATE_SERVER_BASE
// The PEM public key that signs the releases' SHA256SUMS; ORVIK_RELEASE_PUBLIC_KEY names a PEM
// file to use instead. Error: "ORVIK_RELEASE_PUBLIC_KEY: <why the file could not be read>".
Result<std::string> ReleasePublicKey();
std::string DefaultPassword();   // ORVIK_DEFAULT_PASSWORD
std::string FallbackPassword();  // ORVIK_FALLBACK_PASSWORD
std::string FallbackTokenKey();  // ORVIK_TOKEN_KEY
// ORVIK_UPGRADE_TIMEOUT_SECONDS as a positive whole number of seconds; 0 when unset or anything
// else, which leaves the upgrade's own limit.
long UpgradeTimeoutSeconds();
// How long `swarm deploy` waits for the services to run their replicas (ORVIK_SWARM_READY_SECONDS,
// 600) and for the provisioning job to end (ORVIK_SWARM_PROVISION_SECONDS, 3600); a value that is
// not a positive whole number leaves the built-in one.
long SwarmReadySeconds();
long SwarmProvisionSeconds();
bool SkipAutoCheckStep();           // ORVIK_SKIP_AUTO_CHECK_STEP is "1"
std::string MockUpgradeVersions();  // MOCK_UPGRADE_VERSIONS, the simulated release list

inline constexpr const char* kBannerSlogan = "ERPNext environments in one command";
inline constexpr const char* kBannerWebsite = "https://corvane.dev/orvik";
inline constexpr const char* kBannerMaintainer = "Corvane Technology";
inline constexpr const char* kBannerCopyright = "© 2026 Corvane Technology";
}  // namespace settings

}  // namespace orvik::config

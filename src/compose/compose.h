// Generation of compose.yml from the project configuration. Everything but SSHKeyVolume and the
// writers is pure, so the exact file can be checked against golden copies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compose/model.h"
#include "config/config.h"
#include "platform/error.h"

namespace orvik::compose {

inline constexpr const char* kComposeFile = "compose.yml";
inline constexpr const char* kNetwork = "orvik-network";

// Compose (and a stack deploy) substitutes variables in every value: "$$" makes a literal "$"
// reach the container, so a password, host name, image or path with a dollar sign is the one the
// configuration holds.
std::string EscapeDollars(std::string_view value);
// The configurator's shell script: the bench's shared settings (and the developer ones), each
// command after ";\n" so the next runs after a failing one.
std::string ConfiguratorScript(bool development);
// The frontend's environment: where the backend and socket server are, the site name header,
// the real-IP settings and the limits the nginx template reads.
std::vector<std::string> FrontendEnvironment(const config::Config& cfg);

// "local", "dev" or "development" in any case: bind-mounted apps, mailpit, bench watch and
// developer settings.
bool IsDevelopment(std::string_view environment);
// "image:version", each defaulted (DefaultImage, "1.0.0") when empty.
std::string ImageReference(const config::Config& cfg);
// The host nginx serves, as written into compose.yml: host_name without an http:// then https://
// prefix and without anything from the first ":" on, every "$" doubled so Compose substitutes
// nothing; "$$host" (nginx's variable for the request's Host header) when that is empty.
std::string SiteNameHeader(std::string_view host_name);
// INSTALL_APPS=a,b then APP_<NAME>=1 per app ("$" doubled); empty without apps.
std::vector<std::string> AppsEnvironment(const config::AppsList& apps);

// The backend's read-only mount of a key folder or of one key file.
std::string SSHKeyVolumeFor(const std::string& path, bool is_directory);
// The mount for the key at `path`, or "" when the path is empty or its status cannot be read.
std::string SSHKeyVolume(const std::string& path);

// The model for a configuration; `ssh_volume` is SSHKeyVolume's result ("" for none). Every
// value taken from the configuration or the key path has its "$" doubled.
ComposeConfig BuildCompose(const config::Config& cfg, const std::string& ssh_volume);
// Block YAML, four-space indentation, map keys sorted. Fails only on text that is not UTF-8.
Result<std::string> EncodeCompose(const ComposeConfig& model);
// What the generated files cannot carry faithfully; see RenderDockerCompose.
Status CheckComposeValues(const config::Config& cfg, const std::string& ssh_volume);
// BuildCompose then EncodeCompose, after refusing what compose.yml cannot carry faithfully: a
// host name with a control character (invalid host name "NAME": control characters are not
// allowed), an SSH key mount whose source path holds ":" (invalid ssh key path "PATH": a mounted
// path cannot contain ":"), an app name that is not a package name (config::ValidateAppName).
Result<std::string> RenderDockerCompose(const config::Config& cfg, const std::string& ssh_volume);

// Writes `text` to compose.yml in `dir`: owner-only (it holds the database root password),
// replaced atomically.
Status WriteComposeFile(const std::string& dir, std::string_view text);
// Renders with the remembered SSH key (config::GetSSHKeyPath) and writes compose.yml.
Status WriteDockerCompose(const std::string& dir, const config::Config& cfg);

}  // namespace orvik::compose

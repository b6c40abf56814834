#include "config/config.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <utility>

#include "compose/compose.h"
#include "config/codec.h"
#include "config/password.h"
#include "config/ssh_key.h"
#include "config/validation.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace orvik::config {
namespace {

constexpr mode_t kOwnerOnly = 0600;

constexpr std::array<std::pair<const char*, Form>, 3> kFiles = {{
    {kYAMLFile, Form::kYAML},
    {kJSONFile, Form::kJSON},
    {kTXTFile, Form::kTXT},
}};

Result<Config> Decode(std::string_view data, Form form) {
  switch (form) {
    case Form::kYAML:
      return DecodeYAML(data);
    case Form::kJSON:
      return DecodeJSON(data);
    case Form::kTXT:
      return ParseTXT(data);
  }
  return Fail("unknown configuration form");
}

void FillDefaults(Config& cfg) {
  for (std::string* password : {&cfg.db_root_password, &cfg.db_password, &cfg.admin_password}) {
    if (password->empty()) *password = GenerateRandomPassword();
  }
  if (cfg.image.empty()) cfg.image = settings::DefaultImage();
  if (cfg.version.empty()) cfg.version = kDefaultVersion;
}

}  // namespace

void ApplyHostNameFallback(Config& cfg) {
  if (cfg.host_name.empty() && !cfg.domain.empty()) cfg.host_name = cfg.domain;
}

Result<Config> LoadConfig(const std::string& dir) {
  for (const auto& [name, form] : kFiles) {
    std::string path = fs::Join(dir, name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return LoadConfigFile(path, form);
  }
  return Fail(Error::FromErrno(ENOENT));
}

Result<Config> LoadConfigFile(const std::string& path, Form form) {
  auto data = fs::ReadFile(path);
  if (!data) return Fail(data.error());
  auto cfg = Decode(*data, form);
  if (!cfg) return cfg;
  // App names become bench arguments, folder names and compose.yml entries: a hand-written
  // one that is not a package name stops every command before anything runs.
  ORVIK_TRY(ValidateAppNames(cfg->apps));
  ApplyHostNameFallback(*cfg);
  return cfg;
}

Result<Config> LoadConfigFile(const std::string& path, std::string_view form) {
  if (form == "YAML") return LoadConfigFile(path, Form::kYAML);
  if (form == "JSON") return LoadConfigFile(path, Form::kJSON);
  if (form == "TXT") return LoadConfigFile(path, Form::kTXT);
  return Fail("unknown configuration form \"" + std::string(form) + "\"");
}

Status SaveConfig(const std::string& dir, Config& cfg) {
  FillDefaults(cfg);
  auto yaml = EncodeYAML(cfg);
  if (!yaml) return Fail(yaml.error());
  auto compose = compose::RenderDockerCompose(cfg, compose::SSHKeyVolume(GetSSHKeyPath()));
  if (!compose) return Fail(compose.error());
  const std::string yaml_path = fs::Join(dir, kYAMLFile);
  auto previous = fs::ReadFile(yaml_path);
  ORVIK_TRY(fs::WriteFileAtomic(yaml_path, *yaml, kOwnerOnly));
  if (auto written = compose::WriteComposeFile(dir, *compose); !written) {
    // The two files must agree: put the previous configuration back (or none, as before).
    if (previous) {
      (void)fs::WriteFileAtomic(yaml_path, *previous, kOwnerOnly);
    } else {
      (void)fs::Remove(yaml_path);
    }
    return Fail(written.error());
  }
  // Only now that the YAML form is safely written may the hand-written forms go.
  for (const char* name : {kJSONFile, kTXTFile}) (void)fs::Remove(fs::Join(dir, name));
  return Ok();
}

}  // namespace orvik::config

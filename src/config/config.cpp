#include "config/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "config/codec.h"
#include "config/password.h"
#include "config/settings.h"
#include "config/ssh_key.h"
#include "config/validation.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace orvik::config {
namespace {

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

}  // namespace

void FillDefaults(Config& cfg) {
  for (std::string* password : {&cfg.db_root_password, &cfg.db_password, &cfg.admin_password}) {
    if (password->empty()) *password = GenerateRandomPassword();
  }
  if (cfg.image.empty()) cfg.image = config::settings::DefaultImage();
  if (cfg.version.empty()) cfg.version = kDefaultVersion;
}

void ApplyHostNameFallback(Config& cfg) {
  if (cfg.host_name.empty() && !cfg.domain.empty()) cfg.host_name = cfg.domain;
}

Result<Config> LoadConfig(const std::string& dir) {
  for (const auto& [name, form] : kFiles) {
    std::string path = fs::Join(dir, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return Fail(PathError("lstat", path, errno).Wrap("failed to load " + path));
    }
    auto cfg = LoadConfigFile(path, form);
    if (cfg) return cfg;
    // A file that is there must never read as none: the next save would replace it, database
    // passwords included. A link to nothing therefore loses its not-exist cause.
    const std::string context = "failed to load " + path;
    if (cfg.error().IsNotExist()) return Fail(Error(context + ": " + cfg.error().Text()));
    return Fail(cfg.error().Wrap(context));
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

}  // namespace orvik::config

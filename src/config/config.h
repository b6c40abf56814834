// The project configuration: the record, its three file forms and the loader and saver.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace orvik::config {

inline constexpr const char* kYAMLFile = "orvik-config.yaml";
inline constexpr const char* kJSONFile = "orvik-config.json";
inline constexpr const char* kTXTFile = "orvik-config.txt";
// The image tag a saved configuration gets when none is set.
inline constexpr const char* kDefaultVersion = "1.0.0";

// An app installed beside ERPNext. An empty repo means the default repository table decides.
struct App {
  std::string name;
  std::string repo;
  bool operator==(const App&) const = default;
};

// In file order. Written as bare names for apps without a repository.
using AppsList = std::vector<App>;

struct Config {
  std::string company;
  std::string host_name;
  std::string domain;  // older key for host_name, read as its fallback
  int port = 0;
  std::string environment;  // "local", "staging" or "production", any case
  AppsList apps;
  std::string db_root_password;
  std::string db_password;
  std::string admin_password;
  std::string image;
  std::string version;
  bool auto_check_version = false;

  // The first broken rule, in a fixed order: company, port, environment, admin password,
  // image, version, app names. Loading checks only the app names; callers that need a usable
  // record call this.
  Status Validate() const;
  bool operator==(const Config&) const = default;
};

// "YAML", "JSON" or "TXT".
enum class Form { kYAML, kJSON, kTXT };

// Loads the first of orvik-config.yaml, .json, .txt that exists in `dir`. None found: the
// not-exist error ("file does not exist"), which callers wrap in their own message. A file that
// is there (even a link to nothing) but cannot be read or decoded is never taken for none:
// "failed to load PATH: cause", not a not-exist error.
Result<Config> LoadConfig(const std::string& dir);
// Reads and decodes one file; read and decode errors come back unchanged. An empty host_name
// takes the value of domain. Nothing is returned unless the whole file decoded.
Result<Config> LoadConfigFile(const std::string& path, Form form);
// Same with the form's name, "YAML", "JSON" or "TXT" (anything else fails).
Result<Config> LoadConfigFile(const std::string& path, std::string_view form);

// Fills empty passwords (random), image (DefaultImage) and version ("1.0.0") into `cfg`: what
// every saved configuration carries.
void FillDefaults(Config& cfg);

// The TXT form: key=value lines; see config/txt.cpp for the rules.
Result<Config> ParseTXT(std::string_view data);

// Copies domain into an empty host_name.
void ApplyHostNameFallback(Config& cfg);

}  // namespace orvik::config

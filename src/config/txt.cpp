// The line-oriented TXT form, for configurations written by hand:
//
//   # comment
//   company=Acme
//   port=8123
//   apps=hrms, my_app:https://example.com/org/my_app.git
//
// Keys are exact and lower-case; unknown keys and lines without "=" are skipped; a later line
// replaces an earlier one except "apps", which adds to the list. A bad port rejects the file.
// Lines may be of any length: cutting one short would drop the keys after it unseen.
#include <string>

#include "config/config.h"
#include "platform/text.h"

namespace orvik::config {
namespace {

bool ParseBool(std::string_view v) {
  return v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "true" || v == "True";
}

void AddApps(std::string_view value, AppsList& apps) {
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    std::string item = text::TrimSpace(value.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;
    size_t colon = item.find(':');
    if (colon == std::string::npos) {
      apps.push_back(App{.name = item});
    } else {
      apps.push_back(App{.name = item.substr(0, colon), .repo = item.substr(colon + 1)});
    }
  }
}

Status ApplyLine(std::string_view line, Config& cfg) {
  if (line.empty() || line.front() == '#') return Ok();
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return Ok();
  std::string key = text::TrimSpace(line.substr(0, eq));
  std::string value = text::TrimSpace(line.substr(eq + 1));
  std::string* field = key == "company"            ? &cfg.company
                       : key == "host_name"        ? &cfg.host_name
                       : key == "domain"           ? &cfg.domain
                       : key == "environment"      ? &cfg.environment
                       : key == "db_root_password" ? &cfg.db_root_password
                       : key == "db_password"      ? &cfg.db_password
                       : key == "admin_password"   ? &cfg.admin_password
                       : key == "image"            ? &cfg.image
                       : key == "version"          ? &cfg.version
                                                   : nullptr;
  if (field != nullptr) {
    *field = value;
  } else if (key == "port") {
    auto parsed = text::ParseInt(value, cfg.port);
    if (parsed != text::IntParse::kOk) return Fail(text::IntParseError(value, parsed));
  } else if (key == "auto_check_version") {
    cfg.auto_check_version = ParseBool(value);
  } else if (key == "apps") {
    AddApps(value, cfg.apps);
  }
  return Ok();
}

}  // namespace

Result<Config> ParseTXT(std::string_view data) {
  Config cfg;
  while (!data.empty()) {
    size_t newline = data.find('\n');
    size_t length = newline == std::string_view::npos ? data.size() : newline;
    std::string_view line = data.substr(0, length);
    data.remove_prefix(newline == std::string_view::npos ? data.size() : newline + 1);
    ORVIK_TRY(ApplyLine(text::TrimSpace(line), cfg));
  }
  ApplyHostNameFallback(cfg);
  return cfg;
}

}  // namespace orvik::config

/*
 * Converts a configuration to YAML text and back. Encoding collects the fields in a value tree and
 * emits it; decoding loads the text into a node tree and copies the known keys, one by one, into a
 * fresh Config. The first key that fails ends the decoding with its error, and keys that are not
 * looked up are ignored. Exceptions thrown while the tree is read become ordinary errors at the
 * outer decoding function.
 */
#include <fmt/format.h>

#include <exception>

#include "config/codec.h"
#include "platform/text.h"
#include "platform/yaml_value.h"

namespace orvik::config {
namespace {

using yamlio::Value;

// An app without a repo becomes a bare name, one with a repo a mapping of "name" and "repo".
// DecodeApps reads both forms, so a change to either must be made in both functions.
Value EncodeApps(const AppsList& apps) {
  Value out = Value::Sequence();
  for (const App& app : apps) {
    if (app.repo.empty()) {
      out.items.push_back(Value::String(app.name));
    } else {
      out.items.push_back(
          Value::Mapping({{"name", Value::String(app.name)}, {"repo", Value::String(app.repo)}}));
    }
  }
  return out;
}

// The node is const, so looking up a missing key yields an undefined node and adds nothing to the
// tree. `out` is assigned only after the conversion succeeded.
Status DecodeString(const YAML::Node& root, const char* key, std::string& out) {
  auto value = yamlio::ToString(root[key], key);
  if (!value) return Fail(value.error());
  out = std::move(*value);
  return Ok();
}

Status DecodePort(const YAML::Node& root, int& out) {
  const YAML::Node node = root["port"];
  // A missing or null port is no error and leaves `out` as it was, which for FromNode is the
  // initial value of a new Config.
  if (!node.IsDefined() || node.IsNull()) return Ok();
  auto text = yamlio::ToString(node, "port");
  if (!text) return Fail(text.error());
  // Parsed into a local, so a failed parse never reaches `out`.
  int value = 0;
  auto parsed = text::ParseInt(*text, value);
  if (parsed != text::IntParse::kOk) {
    return Fail(yamlio::DecodeError(node, "port: " + text::IntParseError(*text, parsed)));
  }
  out = value;
  return Ok();
}

// Compares whole words in the listed spellings only: "yes" and "YES" match, "yEs" is an error that
// names the key and quotes the text. A missing or null key leaves `out` unchanged.
Status DecodeBool(const YAML::Node& root, const char* key, bool& out) {
  const YAML::Node node = root[key];
  if (!node.IsDefined() || node.IsNull()) return Ok();
  auto text = yamlio::ToString(node, key);
  if (!text) return Fail(text.error());
  // YAML 1.2 booleans plus the 1.1 words, which hand-written files still use.
  static constexpr std::string_view kTrue[] = {"true", "True", "TRUE", "yes", "Yes", "YES",
                                               "y",    "Y",    "on",   "On",  "ON"};
  static constexpr std::string_view kFalse[] = {"false", "False", "FALSE", "no",  "No", "NO",
                                                "n",     "N",     "off",   "Off", "OFF"};
  for (auto word : kTrue) {
    if (*text == word) {
      out = true;
      return Ok();
    }
  }
  for (auto word : kFalse) {
    if (*text == word) {
      out = false;
      return Ok();
    }
  }
  return Fail(yamlio::DecodeError(
      node, fmt::format("{} must be a boolean, not {}", key, text::Quote(*text))));
}

// Appends to `out` in file order. Names are taken as they stand; the rules for them are applied by
// ValidateAppNames.
Status DecodeApps(const YAML::Node& root, AppsList& out) {
  const YAML::Node node = root["apps"];
  if (!node.IsDefined() || node.IsNull()) return Ok();
  if (!node.IsSequence()) return Fail("apps must be a sequence");
  for (const YAML::Node& item : node) {
    if (item.IsScalar()) {
      out.push_back(App{.name = item.Scalar()});
    } else if (item.IsMap()) {
      App app;
      ORVIK_TRY(DecodeString(item, "name", app.name));
      ORVIK_TRY(DecodeString(item, "repo", app.repo));
      out.push_back(std::move(app));
    }
  }
  return Ok();
}

Result<Config> FromNode(const YAML::Node& root) {
  Config cfg;
  // An empty document is a valid configuration with all fields at their initial values, while a
  // list or a bare word at the top is an error.
  if (!root.IsDefined() || root.IsNull()) return cfg;
  if (!root.IsMap()) return Fail(yamlio::DecodeError(root, "configuration must be a mapping"));
  ORVIK_TRY(DecodeString(root, "company", cfg.company));
  ORVIK_TRY(DecodeString(root, "host_name", cfg.host_name));
  ORVIK_TRY(DecodeString(root, "domain", cfg.domain));
  ORVIK_TRY(DecodePort(root, cfg.port));
  ORVIK_TRY(DecodeString(root, "environment", cfg.environment));
  ORVIK_TRY(DecodeApps(root, cfg.apps));
  ORVIK_TRY(DecodeString(root, "db_root_password", cfg.db_root_password));
  ORVIK_TRY(DecodeString(root, "db_password", cfg.db_password));
  ORVIK_TRY(DecodeString(root, "admin_password", cfg.admin_password));
  ORVIK_TRY(DecodeString(root, "image", cfg.image));
  ORVIK_TRY(DecodeString(root, "version", cfg.version));
  ORVIK_TRY(DecodeBool(root, "auto_check_version", cfg.auto_check_version));
  return cfg;
}

}  // namespace

// Company, host name, port, environment and apps are written even when empty. The other text
// fields appear only when they hold something, so an unset password or image leaves no key behind.
Result<std::string> EncodeYAML(const Config& cfg) {
  Value root = Value::Mapping();
  auto add = [&root](const char* key, Value v) { root.entries.emplace_back(key, std::move(v)); };
  auto add_if = [&add](const char* key, const std::string& s) {
    if (!s.empty()) add(key, Value::String(s));
  };
  add("company", Value::String(cfg.company));
  add("host_name", Value::String(cfg.host_name));
  add_if("domain", cfg.domain);
  add("port", Value::Plain(std::to_string(cfg.port)));
  add("environment", Value::String(cfg.environment));
  add("apps", EncodeApps(cfg.apps));
  add_if("db_root_password", cfg.db_root_password);
  add_if("db_password", cfg.db_password);
  add_if("admin_password", cfg.admin_password);
  add_if("image", cfg.image);
  add_if("version", cfg.version);
  // Written only when true; without the key, DecodeBool leaves the field at its initial value.
  if (cfg.auto_check_version) add("auto_check_version", Value::Plain("true"));
  return yamlio::Emit(root);
}

Result<Config> DecodeYAML(std::string_view data) {
  auto root = yamlio::Load(data);
  if (!root) return Fail(root.error());
  // Load reports its failures as a result, but yaml-cpp can also throw while nodes are being
  // accessed, so the whole walk over the tree stays inside the try.
  try {
    return FromNode(*root);
  } catch (const std::exception& e) {
    return Fail(yamlio::ReaderError(e));
  }
}

}  // namespace orvik::config

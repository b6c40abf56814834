/*
 * Converts Config to and from JSON text. Decoding runs from jsonio::Parse, which yields a whole
 * document or an error, to FromJson, which hands the root object to one typed reader per field.
 * The first reader that fails ends the decode, and the half-filled record is dropped with it.
 * Encoding fills an ordered object, so the keys come out in the order they are assigned.
 */
#include <fmt/format.h>

#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

#include "config/codec.h"
#include "config/json_read.h"

namespace orvik::config {
namespace {

using Json = nlohmann::ordered_json;

Error TypeError(const Json& value, std::string_view field, std::string_view type) {
  return Error(fmt::format("json: cannot decode {} into the {} field \"{}\"", value.type_name(),
                           type, field));
}

// A missing key or null leaves the field as it is, like the YAML reader.
const Json* Find(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  // Points into `object`, so it is valid only while that document lives unchanged.
  return &*it;
}

Status DecodeString(const Json& object, const char* key, std::string& out) {
  const Json* value = Find(object, key);
  if (value == nullptr) return Ok();
  if (!value->is_string()) return Fail(TypeError(*value, key, "text"));
  out = value->get<std::string>();
  return Ok();
}

Status DecodePort(const Json& object, int& out) {
  const Json* value = Find(object, "port");
  if (value == nullptr) return Ok();
  // The parser stores a number with a fraction or exponent as floating point, so 8080.0 is refused
  // here just like "8080".
  if (!value->is_number_integer()) return Fail(TypeError(*value, "port", "integer"));
  constexpr auto kMax = std::numeric_limits<int>::max();
  constexpr auto kMin = std::numeric_limits<int>::min();
  // The range is checked in the type the parser stored. Read as int64_t straight away,
  // 18446744073709551615 would come out as -1 and pass.
  bool fits = value->is_number_unsigned()
                  ? value->get<uint64_t>() <= static_cast<uint64_t>(kMax)
                  : value->get<int64_t>() >= kMin && value->get<int64_t>() <= kMax;
  if (!fits) return Fail(fmt::format("json: port {} out of range", value->dump()));
  out = static_cast<int>(value->get<int64_t>());
  return Ok();
}

Status DecodeBool(const Json& object, const char* key, bool& out) {
  const Json* value = Find(object, key);
  if (value == nullptr) return Ok();
  if (!value->is_boolean()) return Fail(TypeError(*value, key, "boolean"));
  out = value->get<bool>();
  return Ok();
}

Status DecodeApps(const Json& object, AppsList& out) {
  const Json* value = Find(object, "apps");
  if (value == nullptr) return Ok();
  if (!value->is_array()) return Fail(TypeError(*value, "apps", "list"));
  for (const Json& item : *value) {
    if (item.is_string()) {
      out.push_back(App{.name = item.get<std::string>()});
      continue;
    }
    // A null item is refused, although a null "apps" counts as absent. An object without "name"
    // gives an app with an empty name; names are checked later, in LoadConfigFile.
    if (!item.is_object()) return Fail(TypeError(item, "apps", "app"));
    App app;
    ORVIK_TRY(DecodeString(item, "name", app.name));
    ORVIK_TRY(DecodeString(item, "repo", app.repo));
    out.push_back(std::move(app));
  }
  return Ok();
}

Result<Config> FromJson(const Json& root) {
  Config cfg;
  // A document that is just null gives an empty record, like an empty YAML document.
  if (root.is_null()) return cfg;
  if (!root.is_object()) {
    return Fail(fmt::format("json: cannot decode {} into a configuration", root.type_name()));
  }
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

std::string EncodeJSON(const Config& cfg) {
  Json root = Json::object();
  auto add_if = [&root](const char* key, const std::string& s) {
    if (!s.empty()) root[key] = s;
  };
  root["company"] = cfg.company;
  root["host_name"] = cfg.host_name;
  add_if("domain", cfg.domain);
  root["port"] = cfg.port;
  root["environment"] = cfg.environment;
  // Starts as null, which push_back turns into an array at the first app. Without apps it stays
  // null, and DecodeApps reads that back as an empty list.
  Json apps = nullptr;
  for (const App& app : cfg.apps) {
    if (app.repo.empty()) {
      apps.push_back(app.name);
    } else {
      // Both inner lists are pairs that start with a string, so the library builds an object here,
      // not an array of arrays.
      apps.push_back(Json{{"name", app.name}, {"repo", app.repo}});
    }
  }
  root["apps"] = std::move(apps);
  add_if("db_root_password", cfg.db_root_password);
  add_if("db_password", cfg.db_password);
  add_if("admin_password", cfg.admin_password);
  add_if("image", cfg.image);
  add_if("version", cfg.version);
  if (cfg.auto_check_version) root["auto_check_version"] = true;
  // Paths and names may hold bytes that are not UTF-8; dump() would throw on them.
  return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<Config> DecodeJSON(std::string_view data) {
  auto root = jsonio::Parse<Json>(data);
  if (!root) return Fail(root.error());
  // Parse catches its own exceptions; this covers those thrown while the fields are copied, such
  // as a failed allocation.
  try {
    return FromJson(*root);
  } catch (const std::exception& e) {
    return Fail(jsonio::ReaderError(e));
  }
}

}  // namespace orvik::config

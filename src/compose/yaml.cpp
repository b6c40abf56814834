// The compose model to and from YAML.
#include <fmt/format.h>

#include <exception>

#include "compose/compose.h"
#include "compose/reader.h"

namespace orvik::compose {
namespace {

using yamlio::DecodeError;
using Entries = std::vector<std::pair<std::string, AnyValue>>;

// Leaving the key out loses nothing on the way back, because StringList reads a missing key as an
// empty list.
void AddStrings(Entries& out, const char* key, const std::vector<std::string>& values) {
  if (!values.empty()) out.emplace_back(key, AnyValue::Strings(values));
}

void AddString(Entries& out, const char* key, const std::string& value) {
  if (!value.empty()) out.emplace_back(key, AnyValue::String(value));
}

// Tests for absence, not emptiness, so a command that was deliberately set to an empty list
// survives a read and write.
void AddAny(Entries& out, const char* key, const AnyValue& value) {
  if (!value.IsNone()) out.emplace_back(key, value);
}

// The order of the calls is the order of the keys. A field added to ComposeService needs a line
// here and one in Service, or it is lost in one direction.
AnyValue EncodeService(const ComposeService& s) {
  Entries out;
  AddString(out, "image", s.image);
  // The optional decides whether the key appears, so a build that is present is written with both
  // fields even when they are empty strings.
  if (s.build) {
    out.emplace_back("build",
                     AnyValue::Mapping({{"context", AnyValue::String(s.build->context)},
                                        {"dockerfile", AnyValue::String(s.build->dockerfile)}}));
  }
  AddAny(out, "entrypoint", s.entrypoint);
  AddAny(out, "command", s.command);
  AddStrings(out, "ports", s.ports);
  AddAny(out, "environment", s.environment);
  AddStrings(out, "volumes", s.volumes);
  AddStrings(out, "networks", s.networks);
  if (!s.depends_on.empty()) {
    AnyValue deps = AnyValue::Mapping();
    // The map iterates by name, so the same dependencies give the same text whatever order they
    // were added in.
    for (const auto& [name, dep] : s.depends_on) {
      deps.entries.emplace_back(
          name, AnyValue::Mapping({{"condition", AnyValue::String(dep.condition)}}));
    }
    out.emplace_back("depends_on", std::move(deps));
  }
  AddString(out, "restart", s.restart);
  return AnyValue::Mapping(std::move(out));
}

// Copies the pairs in key order, which keeps the output stable between runs.
AnyValue EncodeMap(const std::map<std::string, AnyValue>& values) {
  return AnyValue::Mapping(Entries(values.begin(), values.end()));
}

// A missing key is undefined, while a key with nothing after it, such as "ports:", is null; the
// typed readers below treat both as not given.
bool IsAbsent(const YAML::Node& node) { return !node.IsDefined() || node.IsNull(); }

// A lone scalar is refused, not wrapped: "ports: 80" fails, while "ports: [80]" gives one string.
// The first item that cannot be read as text fails the whole list.
Result<std::vector<std::string>> StringList(const YAML::Node& node, const char* field) {
  std::vector<std::string> out;
  if (IsAbsent(node)) return out;
  if (!node.IsSequence()) return Fail(DecodeError(node, fmt::format("{} must be a list", field)));
  for (const YAML::Node& item : node) {
    auto text = yamlio::ToString(item, field);
    if (!text) return Fail(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

// Only a missing key counts as absent here. An explicit null is passed to ToValue, unlike in the
// readers that use IsAbsent.
Result<AnyValue> Any(const YAML::Node& node) {
  if (!node.IsDefined()) return AnyValue{};
  return yamlio::ToValue(node);
}

Result<std::map<std::string, AnyValue>> AnyMap(const YAML::Node& node, const char* field) {
  std::map<std::string, AnyValue> out;
  if (IsAbsent(node)) return out;
  auto value = yamlio::ToValue(node);
  if (!value) return Fail(value.error());
  // The kind is checked after conversion, so a list such as "volumes: [a]" converts and is then
  // refused with the position of the node.
  if (value->kind != AnyValue::Kind::kMapping) {
    return Fail(DecodeError(node, fmt::format("{} must be a mapping", field)));
  }
  // emplace does not overwrite, so if a key appears twice the first value stays.
  for (auto& [key, v] : value->entries) out.emplace(std::move(key), std::move(v));
  return out;
}

// Accepts only the mapping form, in which each service name leads to its condition. The short list
// form, "depends_on: [redis]", fails.
Result<std::map<std::string, ComposeDependency>> Dependencies(const YAML::Node& node) {
  std::map<std::string, ComposeDependency> out;
  if (IsAbsent(node)) return out;
  if (!node.IsMap()) return Fail(DecodeError(node, "depends_on must be a mapping"));
  for (const auto& entry : node) {
    auto name = yamlio::ToString(entry.first, "service name");
    if (!name) return Fail(name.error());
    ComposeDependency dep;
    // A name with nothing after it is kept as a dependency with an empty condition, so the link
    // between the services is not lost.
    if (!IsAbsent(entry.second)) {
      if (!entry.second.IsMap())
        return Fail(DecodeError(entry.second, "dependency must be a mapping"));
      auto condition = yamlio::ToString(entry.second["condition"], "condition");
      if (!condition) return Fail(condition.error());
      dep.condition = std::move(*condition);
    }
    out.emplace(std::move(*name), std::move(dep));
  }
  return out;
}

// An absent build gives an empty optional, which EncodeService leaves out again. The short form
// "build: ./dir" is a scalar and fails, because the model needs context and dockerfile separately.
Result<std::optional<ComposeBuild>> Build(const YAML::Node& node) {
  if (IsAbsent(node)) return std::nullopt;
  if (!node.IsMap()) return Fail(DecodeError(node, "build must be a mapping"));
  ComposeBuild build;
  auto context = yamlio::ToString(node["context"], "context");
  if (!context) return Fail(context.error());
  auto dockerfile = yamlio::ToString(node["dockerfile"], "dockerfile");
  if (!dockerfile) return Fail(dockerfile.error());
  build.context = std::move(*context);
  build.dockerfile = std::move(*dockerfile);
  return build;
}

// Assigns a decoded field or returns its error from the enclosing function.
#define ORVIK_DECODE(target, expr)                \
  do {                                            \
    auto decoded_ = (expr);                       \
    if (!decoded_) return Fail(decoded_.error()); \
    target = std::move(*decoded_);                \
  } while (0)

// A service with an empty body gives a default model, not an error. Each decode returns at once on
// failure, so the caller sees the first bad field in the order below, which need not be the first
// in the file.
Result<ComposeService> Service(const YAML::Node& node) {
  ComposeService s;
  if (IsAbsent(node)) return s;
  if (!node.IsMap()) return Fail(DecodeError(node, "service must be a mapping"));
  ORVIK_DECODE(s.image, yamlio::ToString(node["image"], "image"));
  ORVIK_DECODE(s.build, Build(node["build"]));
  ORVIK_DECODE(s.entrypoint, Any(node["entrypoint"]));
  ORVIK_DECODE(s.command, Any(node["command"]));
  ORVIK_DECODE(s.ports, StringList(node["ports"], "ports"));
  ORVIK_DECODE(s.environment, Any(node["environment"]));
  ORVIK_DECODE(s.volumes, StringList(node["volumes"], "volumes"));
  ORVIK_DECODE(s.networks, StringList(node["networks"], "networks"));
  ORVIK_DECODE(s.depends_on, Dependencies(node["depends_on"]));
  ORVIK_DECODE(s.restart, yamlio::ToString(node["restart"], "restart"));
  return s;
}

// An empty document gives an empty model, while a list or a scalar at the top is an error.
Result<ComposeConfig> FromNode(const YAML::Node& root) {
  ComposeConfig model;
  if (IsAbsent(root)) return model;
  if (!root.IsMap()) return Fail(DecodeError(root, "compose file must be a mapping"));
  // Looked up through a const node, so asking for a missing key gives an undefined node and does
  // not add the key to the tree.
  const YAML::Node services = root["services"];
  if (!IsAbsent(services)) {
    if (!services.IsMap()) return Fail(DecodeError(services, "services must be a mapping"));
    for (const auto& entry : services) {
      auto name = yamlio::ToString(entry.first, "service name");
      if (!name) return Fail(name.error());
      auto service = Service(entry.second);
      if (!service) return Fail(service.error());
      // As in AnyMap, the first of two services with the same name is the one kept.
      model.services.emplace(std::move(*name), std::move(*service));
    }
  }
  ORVIK_DECODE(model.volumes, AnyMap(root["volumes"], "volumes"));
  ORVIK_DECODE(model.networks, AnyMap(root["networks"], "networks"));
  return model;
}

#undef ORVIK_DECODE

}  // namespace

// The services key is written even when there are none. Because the model holds services in a
// sorted map, equal models give equal text.
Result<std::string> EncodeCompose(const ComposeConfig& model) {
  AnyValue services = AnyValue::Mapping();
  for (const auto& [name, service] : model.services) {
    services.entries.emplace_back(name, EncodeService(service));
  }
  Entries root = {{"services", std::move(services)}};
  if (!model.volumes.empty()) root.emplace_back("volumes", EncodeMap(model.volumes));
  if (!model.networks.empty()) root.emplace_back("networks", EncodeMap(model.networks));
  return yamlio::Emit(AnyValue::Mapping(std::move(root)));
}

Result<ComposeConfig> ParseCompose(std::string_view data) {
  auto root = yamlio::Load(data);
  if (!root) return Fail(root.error());
  // Node access and conversion in the YAML library can throw, so the whole walk runs inside the
  // try and a throw becomes an ordinary error result.
  try {
    return FromNode(*root);
  } catch (const std::exception& e) {
    return Fail(yamlio::ReaderError(e));
  }
}

std::map<std::string, std::string> EnvironmentEntries(const AnyValue& environment) {
  std::map<std::string, std::string> out;
  if (environment.kind != AnyValue::Kind::kSequence) return out;
  for (const AnyValue& item : environment.items) {
    // A nested list or mapping has no "NAME=value" text, so it is passed over without failing the
    // rest.
    if (item.kind != AnyValue::Kind::kScalar) continue;
    size_t eq = item.text.find('=');
    if (eq == std::string::npos) continue;
    // "URL=a=b" gives the name URL and the value "a=b", and "NAME=" gives an empty value.
    // Assigning through the index is what lets a later entry replace an earlier one.
    out[item.text.substr(0, eq)] = item.text.substr(eq + 1);
  }
  return out;
}

}  // namespace orvik::compose

// The model of compose.yml: what the generator writes and what verify reads back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/yaml_value.h"

namespace orvik::compose {

// A field that may hold a value of any kind; kNone means absent.
using AnyValue = yamlio::Value;

struct ComposeBuild {
  std::string context;
  std::string dockerfile;
  bool operator==(const ComposeBuild&) const = default;
};

struct ComposeDependency {
  std::string condition;
  bool operator==(const ComposeDependency&) const = default;
};

// Fields in file order; every field is left out of the file when empty (an AnyValue only when
// it is kNone, so an empty list held there is written as "[]").
struct ComposeService {
  std::string image;
  std::optional<ComposeBuild> build;
  AnyValue entrypoint;  // read only; the generator never sets it
  AnyValue command;     // a string or a list of strings
  std::vector<std::string> ports;
  AnyValue environment;  // "NAME=value" strings when generated; a mapping is also read
  std::vector<std::string> volumes;
  std::vector<std::string> networks;
  std::map<std::string, ComposeDependency> depends_on;
  std::string restart;
  bool operator==(const ComposeService&) const = default;
};

struct ComposeConfig {
  std::map<std::string, ComposeService> services;
  std::map<std::string, AnyValue> volumes;   // left out when empty
  std::map<std::string, AnyValue> networks;  // left out when empty
  bool operator==(const ComposeConfig&) const = default;
};

}  // namespace orvik::compose

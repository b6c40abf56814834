// The YAML and JSON encodings of Config. Decoders never throw: library exceptions become errors
// with the library's text, and a record is returned only when the whole input decoded.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/error.h"

namespace orvik::config {

// Keys in field order, four-space indentation; domain, the passwords, image, version and
// auto_check_version are left out when empty or false. Fails only on text that is not UTF-8.
Result<std::string> EncodeYAML(const Config& cfg);
// An empty document gives an empty record; unknown keys are ignored.
Result<Config> DecodeYAML(std::string_view data);

// Two-space indentation, same keys and omissions; no apps is written as null.
std::string EncodeJSON(const Config& cfg);
Result<Config> DecodeJSON(std::string_view data);

}  // namespace orvik::config

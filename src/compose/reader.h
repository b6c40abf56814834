#pragma once

#include <map>
#include <string>
#include <string_view>

#include "compose/model.h"
#include "platform/error.h"

namespace orvik::compose {

// Reads compose YAML into the model. Unknown keys are ignored; a field of the wrong kind (a
// mapping where a list of strings belongs, say) fails with its position. Never throws.
Result<ComposeConfig> ParseCompose(std::string_view data);

// The list form of an environment as name/value pairs: each text entry split at its first
// "=" (entries without one skipped, later names winning). A mapping form gives nothing.
std::map<std::string, std::string> EnvironmentEntries(const AnyValue& environment);

}  // namespace orvik::compose

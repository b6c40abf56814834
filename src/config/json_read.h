// Reading JSON for the configuration and the registry, with the same rules and wording for both
// and for the YAML readers: a key repeated in one object is refused (a reader would otherwise
// keep one of the two silently), and faults read "json: line L, column C: cause".
#pragma once

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/error.h"

namespace orvik::config::jsonio {

// A fault thrown while parsing, without the library's tags; "out of memory" for an allocation.
Error ReaderError(const std::exception& e);
Error DuplicateKeyError(const std::string& key);

// Parses the whole of `text` into Json (ordered or not).
template <typename Json>
Result<Json> Parse(std::string_view text) {
  std::vector<std::unordered_set<std::string>> open;  // the keys of each object being read
  std::optional<std::string> duplicate;
  auto watch = [&](int, typename Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!duplicate && !open.empty() && parsed.is_string() &&
            !open.back().insert(parsed.template get_ref<const std::string&>()).second) {
          duplicate = parsed.template get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Json document = Json::parse(text.begin(), text.end(), watch);
    if (duplicate) return Fail(DuplicateKeyError(*duplicate));
    return document;
  } catch (const std::exception& e) {
    return Fail(ReaderError(e));
  }
}

}  // namespace orvik::config::jsonio

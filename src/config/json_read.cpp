#include "config/json_read.h"

#include <new>

#include "platform/text.h"

namespace orvik::config::jsonio {

Error ReaderError(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return Error("json: out of memory");
  std::string text = e.what();
  // The library starts its texts with an internal tag ("[json.exception.parse_error.101] ")
  // that means nothing to a user, and words the position as "parse error at line L, column C".
  if (text.starts_with("[json.exception.")) {
    size_t end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  for (std::string_view lead : {"parse error at ", "parse error: "}) {
    if (text.starts_with(lead)) {
      text.erase(0, lead.size());
      break;
    }
  }
  return Error("json: " + text);
}

Error DuplicateKeyError(const std::string& key) {
  return Error("json: duplicate key " + text::Quote(key));
}

}  // namespace orvik::config::jsonio

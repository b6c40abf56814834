// Arbitrary bytes through the JSON configuration reader: no crash, no exception, and a decoded
// record encodes to JSON that decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto cfg = orvik::config::DecodeJSON(input);
  if (!cfg) return 0;
  auto back = orvik::config::DecodeJSON(orvik::config::EncodeJSON(*cfg));
  if (!back || !(*back == *cfg)) std::abort();
  return 0;
}

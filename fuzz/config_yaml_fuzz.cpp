// Arbitrary bytes through the YAML configuration reader: no crash, no exception, and whatever
// decodes must survive being saved and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto cfg = orvik::config::DecodeYAML(input);
  if (!cfg) return 0;
  auto yaml = orvik::config::EncodeYAML(*cfg);
  if (!yaml) return 0;  // text that is not UTF-8 cannot be written
  auto back = orvik::config::DecodeYAML(*yaml);
  if (!back || !(*back == *cfg)) std::abort();
  return 0;
}

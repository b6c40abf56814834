// Arbitrary bytes through the TXT configuration reader: no crash, and a parsed record saved as
// YAML reads back the same (what SaveConfig does to a hand-written TXT file).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/codec.h"
#include "config/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto cfg = orvik::config::ParseTXT(input);
  if (!cfg) return 0;
  auto yaml = orvik::config::EncodeYAML(*cfg);
  if (!yaml) return 0;  // text that is not UTF-8 cannot be written
  auto back = orvik::config::DecodeYAML(*yaml);
  if (!back) std::abort();
  orvik::config::ApplyHostNameFallback(*back);
  if (!(*back == *cfg)) std::abort();
  return 0;
}

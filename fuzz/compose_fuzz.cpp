// Arbitrary bytes through the compose reader: no crash, no exception, no runaway recursion on
// aliases, and a model that was read writes out to YAML that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "compose/compose.h"
#include "compose/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto model = orvik::compose::ParseCompose(input);
  if (!model) return 0;
  if (auto it = model->services.find("backend"); it != model->services.end()) {
    (void)orvik::compose::EnvironmentEntries(it->second.environment);
  }
  auto text = orvik::compose::EncodeCompose(*model);
  if (!text) return 0;  // text that is not UTF-8 cannot be written
  auto back = orvik::compose::ParseCompose(*text);
  if (!back || !(*back == *model)) std::abort();
  return 0;
}

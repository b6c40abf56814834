// The registry decoder reads a file that people edit by hand and older versions wrote: any
// bytes must give a registry or an error, and whatever decodes must survive a write and a read
// unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = orvik::config::DecodeRegistry(text);
  if (!decoded) return 0;
  std::string encoded = orvik::config::EncodeRegistry(*decoded);
  auto again = orvik::config::DecodeRegistry(encoded);
  if (!again || !(*again == *decoded)) __builtin_trap();
  if (orvik::config::EncodeRegistry(*again) != encoded) __builtin_trap();
  return 0;
}

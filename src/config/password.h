#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace orvik::config {

// 16 lower-case hexadecimal digits from 8 bytes of the kernel's random source (getrandom(2)).
// If the source fails, the FallbackPassword setting ("maple904" unless overridden).
std::string GenerateRandomPassword();

// Same with a given source, which fills the buffer or returns false; for tests.
std::string GenerateRandomPasswordFrom(const std::function<bool(unsigned char*, size_t)>& source);

}  // namespace orvik::config

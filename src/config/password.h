#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace orvik::config {

// 16 lower-case hexadecimal digits from 8 bytes of the kernel's random source (getrandom(2)).
// If the source fails, the FallbackPassword setting ("maple904" unless overridden).
std::string GenerateRandomPassword();

// What provisioning and the compose file use for a password field: the DefaultPassword setting
// when the configuration leaves it empty (a hand-written file), so the database is started and
// addressed with the same password.
std::string PasswordOrDefault(const std::string& password);

// Same with a given source, which fills the buffer or returns false; for tests.
std::string GenerateRandomPasswordFrom(const std::function<bool(unsigned char*, size_t)>& source);

}  // namespace orvik::config

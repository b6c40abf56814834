/*
 * Makes hexadecimal passwords from random bytes and falls back on the settings where none can be
 * made or none is set.
 */
#include "config/password.h"

#include <sys/random.h>

#include <cerrno>

#include "config/settings.h"
#include "platform/env.h"

namespace orvik::config {
namespace {

constexpr size_t kPasswordBytes = 8;

// std::random_device may be the CPU's RDRAND here; passwords come from the kernel.
bool KernelRandom(unsigned char* buf, size_t size) {
  // getrandom may deliver fewer bytes than asked for, so each round continues behind those already
  // filled; a call interrupted by a signal is simply repeated.
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::getrandom(buf + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string GenerateRandomPasswordFrom(const std::function<bool(unsigned char*, size_t)>& source) {
  unsigned char bytes[kPasswordBytes];
  if (!source(bytes, sizeof bytes)) return config::settings::FallbackPassword();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // The high half comes first, so the byte 0xa7 gives "a7".
    out += kHex[b >> 4];
    out += kHex[b & 0x0f];
  }
  return out;
}

std::string GenerateRandomPassword() { return GenerateRandomPasswordFrom(KernelRandom); }

std::string PasswordOrDefault(const std::string& password) {
  return password.empty() ? config::settings::DefaultPassword() : password;
}

}  // namespace orvik::config

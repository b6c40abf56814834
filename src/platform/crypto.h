// SHA-256 digests and Ed25519 signature checks over OpenSSL's libcrypto, which is opened on first
// use (only `upgrade` needs it), so that no other command pays for loading it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace orvik::crypto {

// A SHA-256 digest fed piece by piece.
class Sha256 {
 public:
  // Error: "libcrypto (libcrypto.so.3) could not be loaded", or "SHA-256: ..." from libcrypto.
  static Result<Sha256> Start();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  Status Update(std::string_view data);
  // The digest as 64 lowercase hexadecimal digits; the object is spent afterwards.
  Result<std::string> HexDigest();

 private:
  struct State;
  explicit Sha256(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The SHA-256 of the file at `path` as 64 lowercase hexadecimal digits. Errors: the file's
// ("open PATH: ...", "read PATH: ..."), or Sha256's.
Result<std::string> Sha256File(const std::string& path);

// Checks `signature` (64 bytes) over `message` with the Ed25519 public key in `public_key_pem`
// (the "BEGIN PUBLIC KEY" form). Errors: "public key: not a PEM public key",
// "public key: not an Ed25519 key", "signature does not match", or the loading error.
Status VerifyEd25519(std::string_view public_key_pem, std::string_view message,
                     std::string_view signature);

}  // namespace orvik::crypto

// The per-user GitHub token store and the redaction that keeps the token off the console.
//
// The token file holds the token XOR-scrambled with a key derived from the machine and user
// names, as lower-case hex with no line end. The scrambling only keeps the token from being read
// at a glance; the file's owner-only permissions are what protect it.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace orvik::apps {

inline constexpr const char* kTokenFileName = ".orvik_github_token";

// COMPUTERNAME + USERNAME; when that is empty HOSTNAME + USER; when that is empty too, the
// fallback key setting (ORVIK_TOKEN_KEY). Read afresh on every call.
std::string GetEncryptionKey();
// The token XORed byte by byte with the key (repeated), as lower-case hex.
std::string EncryptToken(std::string_view token, std::string_view key);
// The inverse of EncryptToken; error when `hex` is not valid hex (either case accepted).
Result<std::string> DecryptToken(std::string_view hex, std::string_view key);

// The home folder joined with ".orvik_github_token"; "" when there is no home folder, and then
// no token is read or written.
std::string GetTokenFilePath();
// Replaces the token file atomically with the scrambled token, owner-only (0600) even when
// the file existed with wider permissions. The write error is returned as is; without a home
// folder nothing is written.
Status SaveEncryptedToken(const std::string& token);
// The stored token, or "" when the file is missing, unreadable or not hex (no message).
std::string LoadDecryptedToken();

// `text` with every occurrence of `token` (when not empty) replaced by "***", and the password
// of any "scheme://user:password@" credential masked the same way. Use it on every text that
// may carry a URL with a token or git's own output before it is printed or returned.
std::string RedactToken(std::string_view text, std::string_view token);

}  // namespace orvik::apps

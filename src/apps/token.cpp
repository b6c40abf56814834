#include "apps/token.h"

#include "config/settings.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace orvik::apps {
namespace {

constexpr const char* kHexDigits = "0123456789abcdef";
constexpr std::string_view kMask = "***";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// XOR is its own inverse, so the same routine scrambles and unscrambles.
std::string Scramble(std::string_view data, std::string_view key) {
  std::string out(data);
  if (key.empty()) return out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
  return out;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos)) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// Masks the password of every "scheme://user:password@host" in place.
void MaskURLPasswords(std::string& text) {
  constexpr std::string_view kAuthorityEnd = "/?#\"'<> \t\r\n";
  for (size_t pos = text.find("://"); pos != std::string::npos; pos = text.find("://", pos)) {
    size_t start = pos + 3;
    size_t end = text.find_first_of(kAuthorityEnd, start);
    if (end == std::string::npos) end = text.size();
    std::string_view authority(text.data() + start, end - start);
    size_t at = authority.rfind('@');
    size_t colon = authority.find(':');
    if (at != std::string_view::npos && colon < at) {
      text.replace(start + colon + 1, at - colon - 1, kMask);
    }
    pos = start;
  }
}

}  // namespace

std::string GetEncryptionKey() {
  std::string key = GetEnv("COMPUTERNAME") + GetEnv("USERNAME");
  if (key.empty()) key = GetEnv("HOSTNAME") + GetEnv("USER");
  if (key.empty()) key = config::settings::FallbackTokenKey();
  return key;
}

std::string EncryptToken(std::string_view token, std::string_view key) {
  std::string scrambled = Scramble(token, key);
  std::string hex;
  hex.reserve(scrambled.size() * 2);
  for (unsigned char byte : scrambled) {
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0x0f];
  }
  return hex;
}

Result<std::string> DecryptToken(std::string_view hex, std::string_view key) {
  if (hex.size() % 2 != 0) return Fail("encoding/hex: odd length hex string");
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexValue(hex[i]);
    int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return Fail("encoding/hex: invalid byte");
    bytes += static_cast<char>((high << 4) | low);
  }
  return Scramble(bytes, key);
}

namespace {

// Never the current folder instead: that is often a repository, where the token would be
// committed, and where anyone could have left a token file of their own.
Result<std::string> TokenFile() {
  auto home = fs::HomeDir();
  if (!home) return Fail(home.error().Wrap("cannot locate the github token file"));
  return fs::Join(*home, kTokenFileName);
}

}  // namespace

std::string GetTokenFilePath() { return TokenFile().value_or(""); }

Status SaveEncryptedToken(const std::string& token) {
  auto path = TokenFile();
  if (!path) return Fail(path.error());
  return fs::WriteFileAtomic(*path, EncryptToken(token, GetEncryptionKey()), 0600);
}

std::string LoadDecryptedToken() {
  auto path = TokenFile();
  if (!path) return "";
  auto content = fs::ReadFile(*path);
  if (!content) return "";
  auto token = DecryptToken(text::TrimSpace(*content), GetEncryptionKey());
  return token ? *token : "";
}

std::string RedactToken(std::string_view text, std::string_view token) {
  std::string out(text);
  ReplaceAll(out, token, kMask);
  MaskURLPasswords(out);
  return out;
}

}  // namespace orvik::apps

// What a release publishes to prove its assets: SHA256SUMS, signed by the release key in
// SHA256SUMS.sig. The download is compared with the signed digest before it may replace us.
#include <fmt/format.h>

#include <algorithm>

#include "config/settings.h"
#include "platform/crypto.h"
#include "upgrade/upgrade.h"

namespace orvik::upgrade {
namespace {

constexpr std::string_view kSums = "SHA256SUMS";
constexpr std::string_view kSignature = "SHA256SUMS.sig";
constexpr size_t kSumsLimit = 1 << 20;       // a few lines per release
constexpr size_t kSignatureLimit = 1 << 12;  // an Ed25519 signature is 64 bytes

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Result<std::string> ChecksumFor(std::string_view sums, std::string_view asset) {
  std::string found;
  size_t number = 0;
  while (!sums.empty()) {
    size_t end = sums.find('\n');
    std::string_view line = sums.substr(0, end);
    sums.remove_prefix(end == std::string_view::npos ? sums.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // "<64 hex digits><space><space or *><name>"; sha256sum escapes unusual names with a leading
    // backslash, which no asset of ours has, so such a line is no match but no error either.
    bool shaped = line.size() > 66 && std::all_of(line.begin(), line.begin() + 64, IsHex) &&
                  line[64] == ' ' && (line[65] == ' ' || line[65] == '*');
    if (!shaped && !(line.front() == '\\' && line.size() > 67)) {
      return Fail(fmt::format("line {} is not a checksum line", number));
    }
    if (!shaped || line.substr(66) != asset) continue;
    std::string digest(line.substr(0, 64));
    std::transform(digest.begin(), digest.end(), digest.begin(), Lower);
    if (!found.empty() && found != digest) {
      return Fail(fmt::format("two different checksums for {}", asset));
    }
    found = digest;
  }
  if (found.empty()) return Fail(fmt::format("no checksum for {}", asset));
  return found;
}

Result<std::optional<std::string>> VerifiedChecksum(const routing::Deps& deps,
                                                    const std::string& version,
                                                    const std::string& asset,
                                                    const Options& options) {
  auto sums = FetchReleaseFile(deps, version, std::string(kSums), kSumsLimit, options);
  if (!sums) return Fail(sums.error().Wrap(kSums));
  if (!*sums) {
    deps.console.Warn(fmt::format(
        "release {} publishes no checksums; the download could not be verified", version));
    return std::optional<std::string>();
  }
  auto signature =
      FetchReleaseFile(deps, version, std::string(kSignature), kSignatureLimit, options);
  if (!signature) return Fail(signature.error().Wrap(kSignature));
  if (!*signature) {
    return Fail(fmt::format("{} is published without its signature {}", kSums, kSignature));
  }
  std::string key = options.release_public_key;
  if (key.empty()) {
    auto built_in = config::settings::ReleasePublicKey();
    if (!built_in) return Fail(built_in.error());
    key = std::move(*built_in);
  }
  ORVIK_TRY_WRAP(crypto::VerifyEd25519(key, **sums, **signature), kSignature);
  auto digest = ChecksumFor(**sums, asset);
  if (!digest) return Fail(digest.error().Wrap(kSums));
  return std::optional<std::string>(std::move(*digest));
}

Status CheckDigest(const std::string& path, const std::string& asset, const std::string& want) {
  auto got = crypto::Sha256File(path);
  if (!got) return Fail(got.error());
  if (*got != want) {
    return Fail(fmt::format("{}: SHA-256 is {}, {} says {}", asset, *got, kSums, want));
  }
  return Ok();
}

}  // namespace orvik::upgrade

// Self-upgrade: pick a release from the update server and swap it in for the running executable.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "platform/error.h"
#include "platform/http.h"
#include "routing/deps.h"

namespace orvik::upgrade {

// The overall time limit of a transfer; ORVIK_UPGRADE_TIMEOUT_SECONDS overrides it.
inline constexpr long kTransferLimitMs = 10 * 60 * 1000;
// The largest release accepted: anything bigger is no release of ours, and it must not fill the
// disk.
inline constexpr size_t kReleaseLimit = size_t{256} << 20;

struct Options {
  std::string server_base;      // "" = config::settings::UpdateServerBase()
  std::string executable_path;  // the file replaced; "" = the running executable
  std::string current_version;  // "" = config::kVersion
  std::string asset_name;       // "" = AssetName() of this build
  // The PEM public key that SHA256SUMS.sig must verify with; "" = ReleasePublicKey() of
  // config::settings.
  std::string release_public_key;
  // Limits of both transfers: a stalled one or an unreachable server ends, and so does one that
  // trickles along for longer than the overall time limit (generous: a release on a slow line).
  http::Options transfer = {
      .timeout_ms = kTransferLimitMs, .connect_timeout_ms = 30000, .stall_seconds = 60};
  // Runs the swapped-in release ("--version"); a failure puts the old executable back. Empty =
  // run the file itself. Not used in the simulation run mode, whose mock content is no program.
  std::function<Status(const std::string& path)> try_release;
};

// The options of a real run: everything from the build, and the overall time limit from
// ORVIK_UPGRADE_TIMEOUT_SECONDS when it is a positive number of seconds.
Options DefaultOptions();

// `upgrade [version]`: `requested_version` is the argument, nullopt when none was given. Prints
// the progress lines and the Vietnamese outcome lines on the console's output. Transfers go
// through deps.http and are timed on deps.clock; in the simulation run mode (deps.modes) there is
// no network: the mock list and the mock download, which is not verified. A real download is
// checked against the release's signed SHA256SUMS (VerifiedChecksum) before anything is swapped.
// Errors:
//   "failed to fetch available versions: <cause>", "no versions found on the update server",
//   "failed to verify download: <cause>", "failed to download binary: <cause>",
//   "failed to replace executable: <cause>".
Status RunUpgrade(const routing::Deps& deps, const std::optional<std::string>& requested_version);
Status RunUpgrade(const routing::Deps& deps, const std::optional<std::string>& requested_version,
                  const Options& options);

// The release list, newest first. Simulation run mode: MOCK_UPGRADE_VERSIONS split on "," (no
// trimming), or "1.2.0", "1.1.0", "1.0.2", "1.0.1" when it is empty. Errors: the transport's,
// "status <code and text>", or the JSON decoder's.
Result<std::vector<std::string>> FetchVersions(const routing::Deps& deps, const Options& options);

// The running executable's path, or options.executable_path resolved to the real file (a link
// would otherwise be replaced by a plain file). Error: "failed to find current executable path:
// <cause>".
Result<std::string> ExecutablePath(const Options& options);

// A new release being written to a temporary file in the executable's own folder (so the final
// rename stays within one file system). Destroying it removes the file unless it was swapped in.
class Download {
 public:
  // A file with mode 0755 beside `executable`. Error: "failed to create new executable file:
  // <cause>".
  static Result<Download> Create(const std::string& executable);
  Download(Download&& other) noexcept;
  Download& operator=(Download&& other) noexcept;
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;
  ~Download();

  Status Write(std::string_view chunk);
  // Flushes to disk and closes; the file is then ready for ReplaceExecutable.
  Status Finish();
  size_t size() const { return size_; }
  const std::string& executable() const { return executable_; }
  const std::string& temp_path() const { return temp_path_; }

 private:
  Download(std::string executable, std::string temp_path, int fd)
      : executable_(std::move(executable)), temp_path_(std::move(temp_path)), fd_(fd) {}
  void Discard();
  friend Status ReplaceExecutable(
      Download& download, const std::function<Status(const std::string& path)>& try_release);

  std::string executable_;
  std::string temp_path_;  // "" once swapped in
  int fd_ = -1;
  size_t size_ = 0;
};

// Fetches `version`'s `asset` into `into` (in the simulation run mode writes the text "mock binary
// content" instead) and finishes the file. Succeeds only for a complete, non-empty answer with
// status 200, at most kReleaseLimit bytes, that is an executable of this build's own format and
// processor (CheckRelease). Errors: the transport's, "time limit of N seconds reached: <cause>",
// "status <code and text>", "empty download", CheckRelease's, or a write error of the
// temporary file.
Status DownloadBinary(const routing::Deps& deps, const std::string& version,
                      const std::string& asset, const Options& options, Download& into);

// The file `name` published beside `version`'s assets (BASE/dist/VERSION/NAME), at most `limit`
// bytes; nullopt when the server answers 404 (the release does not publish it). Errors: the
// transport's, "time limit of N seconds reached: <cause>", "status <code and text>".
Result<std::optional<std::string>> FetchReleaseFile(const routing::Deps& deps,
                                                    const std::string& version,
                                                    const std::string& name, size_t limit,
                                                    const Options& options);

// The SHA-256 that a SHA256SUMS text (as `sha256sum` writes it: "<64 hex digits>  <name>", or
// " *<name>" in its binary mode, one a line) gives for `asset`, in lowercase. Errors:
// "line N is not a checksum line", "no checksum for ASSET", "two different checksums for ASSET".
Result<std::string> ChecksumFor(std::string_view sums, std::string_view asset);

// The checksum `version` publishes for `asset`, once SHA256SUMS.sig has verified SHA256SUMS with
// the release public key. nullopt, after the warning "release VERSION publishes no checksums; the
// download could not be verified", when the release publishes no SHA256SUMS. A SHA256SUMS without
// its signature is refused: anyone who can put a file on the server could have written it.
// Errors: "SHA256SUMS: <fetch error>", "SHA256SUMS.sig: <fetch error>", "SHA256SUMS is published
// without its signature SHA256SUMS.sig", "SHA256SUMS.sig: <why it does not verify>",
// "SHA256SUMS: <ChecksumFor's error>", or the public key's error.
Result<std::optional<std::string>> VerifiedChecksum(const routing::Deps& deps,
                                                    const std::string& version,
                                                    const std::string& asset,
                                                    const Options& options);

// Whether the file at `path` has the SHA-256 `want` (lowercase). Error: "NAME: SHA-256 is X,
// SHA256SUMS says Y" with NAME the asset's name, or the digest's own error.
Status CheckDigest(const std::string& path, const std::string& asset, const std::string& want);

// Whether the file at `path` is an executable of this build's own format: an ELF header with this
// build's class, byte order and machine. Error: "not an executable for this system: <what it is>".
Status CheckRelease(const std::string& path);

// Swaps a finished download in for the executable by renaming it over the executable's path
// (mode 0755). The old file is kept as "<path>.old" during the swap and removed after it; on
// failure the executable is left as it was. Errors: "failed to rename current executable: <cause>",
// "failed to create new executable file: <cause>".
// With `try_release`, the swapped-in file is run through it before the backup goes; when it fails
// the old executable is put back: "new executable does not run: <cause>".
Status ReplaceExecutable(Download& download,
                         const std::function<Status(const std::string& path)>& try_release = {});

// -1, 0 or 1: the first three "."-separated numbers of `a` against those of `b`; a missing part
// or one that is not a decimal number counts as 0, parts after the third are ignored.
int CompareVersions(const std::string& a, const std::string& b);

// "1.1" -> "1.1.0" and "1.2" -> "1.2.0"; every other text unchanged.
std::string ExpandShortForm(const std::string& version);

// The release asset of this build's system and processor: "orvik-linux-amd64",
// "orvik-darwin-arm64", ..., "orvik-windows-386.exe".
std::string AssetName();

}  // namespace orvik::upgrade

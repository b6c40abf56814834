// Self-upgrade: pick a release from the update server and swap it in for the running executable.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/http.h"

namespace orvik::upgrade {

struct Options {
  std::string server_base;      // "" = settings::UpdateServerBase()
  std::string executable_path;  // the file replaced; "" = the running executable
  std::string current_version;  // "" = kVersion
  std::string asset_name;       // "" = AssetName() of this build
  bool simulation = false;      // no network: the mock list and the mock download
  // Limits of both transfers. No overall time limit: a large download on a slow line may take
  // long, but a stalled one or an unreachable server ends.
  http::Options transfer = {.connect_timeout_ms = 30000, .stall_seconds = 60};
};

// The options of a real run: everything from the build and the environment (simulation mode
// when MOCK_LOG_PATH is not empty).
Options DefaultOptions();

// `upgrade [version]`: `requested_version` is the argument, nullopt when none was given. Prints
// the progress lines and the Vietnamese outcome lines on `out`. Errors:
//   "failed to fetch available versions: %w", "no versions found on the update server",
//   "failed to download binary: %w", "failed to replace executable: %w".
Status RunUpgrade(const std::optional<std::string>& requested_version, std::ostream& out);
Status RunUpgrade(const std::optional<std::string>& requested_version, std::ostream& out,
                  const Options& options);

// The release list, newest first. Simulation mode: MOCK_UPGRADE_VERSIONS split on "," (no
// trimming), or "1.2.0", "1.1.0", "1.0.2", "1.0.1" when it is empty. Errors: the transport's,
// "status %s" with the status text, or the JSON decoder's.
Result<std::vector<std::string>> FetchVersions(const Options& options);

// The running executable's path, or options.executable_path resolved to the real file (a link
// would otherwise be replaced by a plain file). Error: "failed to find current executable path:
// %w".
Result<std::string> ExecutablePath(const Options& options);

// A new release being written to a temporary file in the executable's own folder (so the final
// rename stays within one file system). Destroying it removes the file unless it was swapped in.
class Download {
 public:
  // A file with mode 0755 beside `executable`. Error: "failed to create new executable file: %w".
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
  friend Status ReplaceExecutable(Download& download);

  std::string executable_;
  std::string temp_path_;  // "" once swapped in
  int fd_ = -1;
  size_t size_ = 0;
};

// Fetches `version`'s `asset` into `into` (in simulation mode writes the text "mock binary
// content" instead) and finishes the file. Succeeds only for a complete, non-empty answer with
// status 200. Errors: the transport's, "status %s" with the status text, "empty download", or
// a write error of the temporary file.
Status DownloadBinary(const std::string& version, const std::string& asset, const Options& options,
                      Download& into);

// Swaps a finished download in for the executable by renaming it over the executable's path
// (mode 0755). The old file is kept as "<path>.old" during the swap and removed after it; on
// failure the executable is left as it was. Errors: "failed to rename current executable: %w",
// "failed to create new executable file: %w".
Status ReplaceExecutable(Download& download);

// -1, 0 or 1: the first three "."-separated numbers of `a` against those of `b`; a missing part
// or one that is not a decimal number counts as 0, parts after the third are ignored.
int CompareVersions(const std::string& a, const std::string& b);

// "1.1" -> "1.1.0" and "1.2" -> "1.2.0"; every other text unchanged.
std::string ExpandShortForm(const std::string& version);

// The release asset of this build's system and processor: "orvik-linux-amd64",
// "orvik-darwin-arm64", ..., "orvik-windows-386.exe".
std::string AssetName();

}  // namespace orvik::upgrade

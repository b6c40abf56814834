/*
 * Decides whether an upgrade is due and carries it out. RunUpgrade fetches the version list,
 * settles the target and compares it with the running version; unless the target is newer it
 * prints a message and stops. Install then gets the published checksum, downloads beside the
 * executable, checks the file and swaps it in, and the order matters because a failed check must
 * come before the swap. Simulation mode follows the same path without the checksum and without
 * trying the new program.
 */
#include "upgrade/upgrade.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "config/settings.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/text.h"

namespace orvik::upgrade {
namespace {

// The parts point into `text`, which must outlive them. "1.2.0" gives three parts and "1..2" has
// an empty one in the middle.
std::vector<std::string_view> SplitDots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// A decimal number with an optional sign, as release tools write them; anything else is 0.
int64_t Component(const std::vector<std::string_view>& parts, size_t index) {
  // Missing parts count as 0, so "1.2" compares equal to "1.2.0".
  if (index >= parts.size()) return 0;
  std::string_view text = parts[index];
  bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  // Tested after the sign is taken off, so a lone "-" and a part such as "3-rc1" both give 0.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits is reported through ec and also becomes 0.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return negative ? -value : value;
}

// The release just put in place must at least start and say its version.
Status RunVersion(const std::string& path) {
  return RealRunner().Run(Command{.program = path, .args = {"--version"}});
}

// From the download on: the target is newer than the running version.
Status Install(const routing::Deps& deps, const std::string& target, const std::string& asset,
               const Options& options) {
  std::ostream& out = deps.console.Out();
  // What the release publishes about itself is checked before the large download; the mock
  // download of simulation mode has nothing to be checked against.
  std::optional<std::string> digest;
  if (!deps.modes.simulation) {
    auto published = VerifiedChecksum(deps, target, asset, options);
    if (!published) return Fail(published.error().Wrap("failed to verify download"));
    digest = std::move(*published);
  }
  auto executable = ExecutablePath(options);
  if (!executable) return Fail(executable.error().Wrap("failed to replace executable"));
  // Done before the download, so a directory that cannot be written to fails before the large
  // transfer starts.
  auto download = Download::Create(*executable);
  if (!download) return Fail(download.error().Wrap("failed to replace executable"));
  // Normally the download object removes its file; an interrupted command ends past it.
  interrupt::RemoveOnInterrupt partial(download->temp_path());
  ORVIK_TRY_WRAP(DownloadBinary(deps, target, asset, options, *download),
                 "failed to download binary");
  if (digest) {
    // The file is read back by its path, which works because DownloadBinary has already flushed
    // and closed it.
    ORVIK_TRY_WRAP(CheckDigest(download->temp_path(), asset, *digest), "failed to verify download");
  }
  out << "Applying update...\n" << std::flush;
  // The mock content of simulation mode is no program: only a real release is tried.
  std::function<Status(const std::string&)> try_release;
  // A trial function from the options takes the place of RunVersion. In simulation it stays empty,
  // and ReplaceExecutable then skips the trial.
  if (!deps.modes.simulation) try_release = options.try_release ? options.try_release : RunVersion;
  ORVIK_TRY_WRAP(ReplaceExecutable(*download, try_release), "failed to replace executable");
  out << fmt::format("Successfully upgraded orvik CLI to version {}!\n", target) << std::flush;
  return Ok();
}

}  // namespace

Options DefaultOptions() {
  Options options;
  // Tests shorten the overall time limit of the transfers.
  if (long seconds = config::settings::UpgradeTimeoutSeconds(); seconds > 0) {
    options.transfer.timeout_ms = seconds * 1000;
  }
  return options;
}

Status RunUpgrade(const routing::Deps& deps, const std::optional<std::string>& requested_version) {
  return RunUpgrade(deps, requested_version, DefaultOptions());
}

Status RunUpgrade(const routing::Deps& deps, const std::optional<std::string>& requested_version,
                  const Options& options) {
  std::ostream& out = deps.console.Out();
  auto versions = FetchVersions(deps, options);
  if (!versions) return Fail(versions.error().Wrap("failed to fetch available versions"));
  if (versions->empty()) return Fail("no versions found on the update server");
  std::string target =
      ExpandShortForm(requested_version ? text::TrimSpace(*requested_version) : versions->front());
  if (std::find(versions->begin(), versions->end(), target) == versions->end()) {
    out << "k tìm thấy phiên bản\n";
    // An unknown version is answered with a message and a success status, not an error.
    return Ok();
  }
  std::string current =
      options.current_version.empty() ? config::kVersion : options.current_version;
  int order = CompareVersions(current, target);
  // A running version newer than the target also ends here, so asking for 1.1.0 while running
  // 1.2.0 does not downgrade.
  if (order > 0 || (order == 0 && target == versions->front())) {
    out << "đã là bản mới nhất\n";
    return Ok();
  }
  // Same version, but not the first in the list: running and asking for 1.1.0 while 1.2.0 leads
  // it.
  if (order == 0) {
    out << fmt::format("CLI đã ở phiên bản {}.\n", target);
    return Ok();
  }
  std::string asset = options.asset_name.empty() ? AssetName() : options.asset_name;
  out << fmt::format("Downloading upgrade to version {} ({})...\n", target, asset) << std::flush;
  return Install(deps, target, asset, options);
}

// Compares the first three parts as numbers, so 1.10.0 is newer than 1.9.0, which a text
// comparison would reverse. A fourth part is ignored. The result is -1, 0 or 1.
int CompareVersions(const std::string& a, const std::string& b) {
  auto left = SplitDots(a);
  auto right = SplitDots(b);
  for (size_t i = 0; i < 3; ++i) {
    int64_t x = Component(left, i);
    int64_t y = Component(right, i);
    if (x < y) return -1;
    if (x > y) return 1;
  }
  return 0;
}

// Knows exactly these two short forms; other text, such as "1.0", passes unchanged and must match
// the list as it is.
std::string ExpandShortForm(const std::string& version) {
  if (version == "1.1") return "1.1.0";
  if (version == "1.2") return "1.2.0";
  return version;
}

// Builds the name from the system and processor this program was compiled for, not from the
// machine it runs on: a build for 64-bit x86 Linux asks for "orvik-linux-amd64". A target without
// a branch stops the build.
std::string AssetName() {
#if defined(_WIN32)
  constexpr std::string_view kSystem = "windows", kSuffix = ".exe";
#elif defined(__APPLE__)
  constexpr std::string_view kSystem = "darwin", kSuffix = "";
#elif defined(__linux__)
  constexpr std::string_view kSystem = "linux", kSuffix = "";
#elif defined(__FreeBSD__)
  constexpr std::string_view kSystem = "freebsd", kSuffix = "";
#else
#error "no release asset is published for this operating system"
#endif
#if defined(__x86_64__) || defined(_M_X64)
  constexpr std::string_view kArch = "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  constexpr std::string_view kArch = "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  constexpr std::string_view kArch = "386";
#elif defined(__arm__)
  constexpr std::string_view kArch = "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  // The name promises 64 bits, so a 32-bit RISC-V build does not match; the PowerPC branch tests
  // the byte order for the same reason.
  constexpr std::string_view kArch = "riscv64";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::string_view kArch = "ppc64le";
#elif defined(__s390x__)
  constexpr std::string_view kArch = "s390x";
#else
#error "no release asset is published for this processor"
#endif
  return fmt::format("orvik-{}-{}{}", kSystem, kArch, kSuffix);
}

}  // namespace orvik::upgrade

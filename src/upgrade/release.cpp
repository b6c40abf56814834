// Talking to the update server and swapping the executable.
#include <curl/curl.h>
#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "config/settings.h"
#include "platform/fs.h"
#include "upgrade/upgrade.h"

namespace orvik::upgrade {
namespace {

constexpr std::string_view kMockContent = "mock binary content";
constexpr size_t kVersionsLimit = 1 << 20;  // a list of release names; anything larger is wrong

std::string ServerBase(const Options& options) {
  // A base set in the options wins over the configured one.
  return options.server_base.empty() ? config::settings::UpdateServerBase() : options.server_base;
}

// The update server is reached over HTTPS whatever the caller's transfer settings say.
http::Options TransferOptions(const Options& options) {
  // Works on a copy: the caller's other settings, such as the time limit, stay, while the two set
  // below override whatever the caller gave.
  http::Options transfer = options.transfer;
  transfer.require_secure = true;
  transfer.user_agent = config::settings::UserAgent();
  return transfer;
}

// Takes the errno value as an argument because cleanup calls made before the error is built can
// change errno.
Error RenameError(const std::string& from, const std::string& to, int code) {
  Error os = Error::FromErrno(code);
  return Error::Wrapped(fmt::format("rename {} {}: {}", from, to, os.Text()), os);
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // Without a further comma the count is far larger than the text, and substr cuts it at the
    // end. "a,,b" gives "a", "" and "b".
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

Result<std::vector<std::string>> MockVersions() {
  std::string listed = config::settings::MockUpgradeVersions();
  // Order matters: RunUpgrade takes the first entry as the target when no version is requested.
  if (listed.empty()) return std::vector<std::string>{"1.2.0", "1.1.0", "1.0.2", "1.0.1"};
  return SplitCommas(listed);
}

Result<std::vector<std::string>> DecodeVersions(const std::string& body) {
  nlohmann::json list;
  try {
    list = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return Fail(e.what());
  }
  std::vector<std::string> versions;
  // A JSON null counts as an empty list, which RunUpgrade reports as no versions found.
  if (list.is_null()) return versions;
  if (!list.is_array()) return Fail("versions list is not a JSON array of texts");
  for (const auto& item : list) {
    // One entry that is not a string rejects the whole list instead of being skipped.
    if (!item.is_string()) return Fail("versions list is not a JSON array of texts");
    versions.push_back(item.get<std::string>());
  }
  return versions;
}

// The version comes from the server's list: escaped, it stays one path segment.
std::string PathSegment(const std::string& text) {
  // A slash is escaped too: "1/2" becomes "1%2F2" and cannot add a path level.
  char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  if (escaped == nullptr) return text;
  // curl owns the escaped text and it must be released with curl_free, so it is copied first.
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

// This build's own ELF identity: what a release for it must say in its header.
constexpr unsigned char kElfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
// CheckRelease also uses this value to choose how it reads the two-byte header fields.
constexpr unsigned char kElfData =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
// Picked when compiling; a processor without a branch here stops the build.
constexpr uint16_t kElfMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kElfMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kElfMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kElfMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kElfMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr uint16_t kElfMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr uint16_t kElfMachine = EM_S390;
#else
#error "no release check is known for this processor"
#endif

// The transport checks its time limit against a clock reading of its own, taken a little
// earlier than ours: a transfer it ends on the limit may look a few milliseconds short here.
constexpr long kLimitSlackMs = 100;

// A transfer that failed on the overall time limit says so in our words.
Error TransferError(const Error& cause, Clock& clock, std::chrono::steady_clock::time_point start,
                    const http::Options& transfer) {
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.Steady() - start).count();
  // With a limit of 30000 ms, a failure after 29950 ms counts as the time limit (30050 with the
  // slack), one after 29000 ms keeps its own cause. A limit of 0 or less is never blamed.
  if (transfer.timeout_ms <= 0 || elapsed + kLimitSlackMs < transfer.timeout_ms) return cause;
  // Rounds up to whole seconds: 1500 ms is reported as 2 seconds, 30000 ms as 30.
  return cause.Wrap(
      fmt::format("time limit of {} seconds reached", (transfer.timeout_ms + 999) / 1000));
}

}  // namespace

// Compares the first 20 bytes of the file with this build's own ELF identity: magic, word size,
// byte order, file type and processor. That is where the processor field ends, so nothing further
// is read and the file is not run.
Status CheckRelease(const std::string& path) {
  auto refuse = [](std::string_view why) {
    return Fail(fmt::format("not an executable for this system: {}", why));
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  std::array<unsigned char, 20> head{};
  ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  // Saved before close, which may overwrite errno.
  int code = errno;
  ::close(fd);
  if (got < 0) return Fail(PathError("read", path, code));
  // The length test comes first, so the magic bytes of a file shorter than 20 bytes are not looked
  // at.
  if (static_cast<size_t>(got) < head.size() || head[EI_MAG0] != ELFMAG0 ||
      head[EI_MAG1] != ELFMAG1 || head[EI_MAG2] != ELFMAG2 || head[EI_MAG3] != ELFMAG3) {
    return refuse("no ELF header");
  }
  if (head[EI_CLASS] != kElfClass) return refuse("another word size");
  if (head[EI_DATA] != kElfData) return refuse("another byte order");
  // Reads a two-byte field in this build's byte order, which is correct only after the EI_DATA
  // test above has passed. Little-endian bytes 3E 00 give 0x3E.
  auto half = [&](size_t at) {
    return kElfData == ELFDATA2LSB ? static_cast<uint16_t>(head[at] | head[at + 1] << 8)
                                   : static_cast<uint16_t>(head[at] << 8 | head[at + 1]);
  };
  uint16_t type = half(16);
  // Position-independent executables carry the type ET_DYN, so both types must pass.
  if (type != ET_EXEC && type != ET_DYN) return refuse("not a program");
  if (half(18) != kElfMachine) return refuse("another processor");
  return Ok();
}

Result<std::vector<std::string>> FetchVersions(const routing::Deps& deps, const Options& options) {
  // Simulation returns before a request is prepared, so no network is used.
  if (deps.modes.simulation) return MockVersions();
  http::Options transfer = TransferOptions(options);
  transfer.max_body_bytes = kVersionsLimit;
  // Read just before the request, since TransferError measures the elapsed time from here.
  auto start = deps.clock.Steady();
  std::string body;
  auto response = deps.http.Get(ServerBase(options) + "/versions.json", transfer,
                                [&body](std::string_view chunk) {
                                  body.append(chunk);
                                  return Ok();
                                });
  if (!response) return Fail(TransferError(response.error(), deps.clock, start, transfer));
  // The body is parsed for status 200 alone; an error page would otherwise show up as a confusing
  // JSON error.
  if (response->status_code != 200) return Fail("status " + response->status_text);
  return DecodeVersions(body);
}

// Has three outcomes: the file's content, an empty optional when the server answers 404, and an
// error for anything else. Callers can so tell a file that was not published from a failed
// request.
Result<std::optional<std::string>> FetchReleaseFile(const routing::Deps& deps,
                                                    const std::string& version,
                                                    const std::string& name, size_t limit,
                                                    const Options& options) {
  // Only the version is escaped; `name` goes into the URL as given and must already be fit for a
  // path.
  std::string url = ServerBase(options) + "/dist/" + PathSegment(version) + "/" + name;
  http::Options transfer = TransferOptions(options);
  transfer.max_body_bytes = limit;
  auto start = deps.clock.Steady();
  std::string body;
  auto response = deps.http.Get(url, transfer, [&body](std::string_view chunk) {
    body.append(chunk);
    return Ok();
  });
  if (!response) return Fail(TransferError(response.error(), deps.clock, start, transfer));
  if (response->status_code == 404) return std::optional<std::string>();
  if (response->status_code != 200) return Fail("status " + response->status_text);
  return std::optional<std::string>(std::move(body));
}

Result<std::string> ExecutablePath(const Options& options) {
  if (options.executable_path.empty()) {
    auto path = fs::ExecutablePath();
    if (!path) return Fail(path.error().Wrap("failed to find current executable path"));
    return path;
  }
  // Resolves symbolic links: the later rename must replace the real file, not a link that points
  // to it. A path that does not exist fails here.
  char* real = ::realpath(options.executable_path.c_str(), nullptr);
  if (real == nullptr) {
    return Fail(PathError("realpath", options.executable_path, errno)
                    .Wrap("failed to find current executable path"));
  }
  // realpath allocated the buffer with malloc, so it is copied and then freed.
  std::string path(real);
  ::free(real);
  return path;
}

// Creates the temporary file in the executable's own directory, because rename cannot move a file
// to another file system. For "orvik" the name is ".orvik.new-" plus six characters chosen by
// mkostemp.
Result<Download> Download::Create(const std::string& executable) {
  std::string pattern = fs::Join(fs::Dir(executable), "." + fs::Base(executable) + ".new-XXXXXX");
  // mkostemp writes the chosen name into its argument, so it needs a writable buffer ending in a
  // null byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    return Fail(PathError("open", pattern, errno).Wrap("failed to create new executable file"));
  }
  // From here the object owns the descriptor and the file, so its destructor cleans up if the step
  // below fails.
  Download download(executable, std::string(name.data()), fd);
  // mkstemp gives 0600; the release must be runnable by everyone, as the file it replaces.
  if (::fchmod(fd, 0755) != 0) {
    return Fail(PathError("chmod", download.temp_path_, errno)
                    .Wrap("failed to create new executable file"));
  }
  return download;
}

// The assignment calls Discard on this new object first, so fd_ and temp_path_ must start out
// holding nothing.
Download::Download(Download&& other) noexcept { *this = std::move(other); }

Download& Download::operator=(Download&& other) noexcept {
  if (this != &other) {
    // Gives up this object's own file before taking the other's. The other is left with no
    // descriptor and no path, so its destructor removes nothing.
    Discard();
    executable_ = std::move(other.executable_);
    temp_path_ = std::exchange(other.temp_path_, std::string());
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Download::~Download() { Discard(); }

// Can be called repeatedly, as the descriptor and path are reset after use. ReplaceExecutable
// clears temp_path_ once the file is installed, which turns the unlink off.
void Download::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

Status Download::Write(std::string_view chunk) {
  // write may take part of the data: if 4096 of 10000 bytes go out, the loop continues with the
  // other 5904. A call interrupted by a signal is repeated.
  while (!chunk.empty()) {
    ssize_t n = ::write(fd_, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(PathError("write", temp_path_, errno));
    chunk.remove_prefix(static_cast<size_t>(n));
    // Counts bytes really written; DownloadBinary uses the total to detect an empty download.
    size_ += static_cast<size_t>(n);
  }
  return Ok();
}

Status Download::Finish() {
  // The data must be on disk before the rename gives it the executable's name, or a crash could
  // leave an incomplete program there.
  if (::fsync(fd_) != 0) return Fail(PathError("sync", temp_path_, errno));
  // Given up before close, so that Discard does not close the number again even when close fails;
  // it may by then belong to another file.
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Fail(PathError("close", temp_path_, errno));
  return Ok();
}

Status DownloadBinary(const routing::Deps& deps, const std::string& version,
                      const std::string& asset, const Options& options, Download& into) {
  // The mock content is no ELF file, so this path returns without the release check.
  if (deps.modes.simulation) {
    ORVIK_TRY(into.Write(kMockContent));
    return into.Finish();
  }
  std::string url = ServerBase(options) + "/dist/" + PathSegment(version) + "/" + asset;
  http::Options transfer = TransferOptions(options);
  transfer.max_body_bytes = kReleaseLimit;
  auto start = deps.clock.Steady();
  auto response =
      deps.http.Get(url, transfer, [&into](std::string_view chunk) { return into.Write(chunk); });
  if (!response) return Fail(TransferError(response.error(), deps.clock, start, transfer));
  // The body of an error answer may already be in the temporary file; failing here leaves it to
  // the Download object to remove.
  if (response->status_code != 200) return Fail("status " + response->status_text);
  if (into.size() == 0) return Fail("empty download");
  // Flushes and closes the file before CheckRelease opens it by its path.
  ORVIK_TRY(into.Finish());
  // An error page answered with 200, or a release for another system, must never replace us.
  return CheckRelease(into.temp_path());
}

// Swaps in the download in a fixed order: keep a backup, rename the new file over the target, sync
// the directory, try the new program, then drop the backup or put it back. Errors before the final
// rename leave or restore the old file under the target name.
Status ReplaceExecutable(Download& download,
                         const std::function<Status(const std::string& path)>& try_release) {
  if (download.temp_path_.empty()) {
    return Fail(Error("no download to install").Wrap("failed to create new executable file"));
  }
  // Skipped when DownloadBinary has already finished the file. It must be closed by now, since
  // Linux refuses to run a file that is open for writing.
  if (download.fd_ >= 0) ORVIK_TRY_WRAP(download.Finish(), "failed to create new executable file");
  const std::string& target = download.executable_;
  // A leftover with this name is removed first, because link fails when the name exists.
  std::string backup = target + ".old";
  ::unlink(backup.c_str());
  // A hard link keeps the backup without a moment in which the executable is missing; where
  // links are refused, moving the file aside as the backup does the same job.
  bool linked = ::link(target.c_str(), backup.c_str()) == 0;
  if (!linked && ::rename(target.c_str(), backup.c_str()) != 0) {
    return Fail(RenameError(target, backup, errno).Wrap("failed to rename current executable"));
  }
  // rename replaces the name in one step: whoever opens the target gets the old file or the new
  // one, not a mixture. A running process keeps its old file.
  if (::rename(download.temp_path_.c_str(), target.c_str()) != 0) {
    // Saved because the cleanup below may change errno.
    int code = errno;
    // With a link the target still names the old file and only the extra name goes; after a move
    // the old file must be renamed back.
    if (linked) {
      ::unlink(backup.c_str());
    } else {
      ::rename(backup.c_str(), target.c_str());
    }
    return Fail(RenameError(download.temp_path_, target, code)
                    .Wrap("failed to create new executable file"));
  }
  // The file now lives under the target name; clearing the path tells the destructor there is
  // nothing to remove.
  download.temp_path_.clear();
  // A rename lasts through a crash only once the directory itself is synced. This is best effort:
  // errors are ignored, as the swap has already happened.
  auto sync_dir = [&target] {
    int dir = ::open(fs::Dir(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  };
  sync_dir();
  // An empty function skips the trial, as Install arranges in simulation mode.
  if (try_release) {
    if (auto runs = try_release(target); !runs) {
      // The backup (a link to, or the moved, old file) goes back over the release that fails.
      if (::rename(backup.c_str(), target.c_str()) != 0) {
        // The backup is not deleted on this path, so the old program can still be found under the
        // ".old" name.
        return Fail(RenameError(backup, target, errno)
                        .Wrap("new executable does not run: " + runs.error().Text() +
                              "; restoring the old one failed"));
      }
      sync_dir();
      return Fail(runs.error().Wrap("new executable does not run"));
    }
  }
  // A system that keeps the old file busy leaves it; the next upgrade removes it first.
  ::unlink(backup.c_str());
  return Ok();
}

}  // namespace orvik::upgrade

// Talking to the update server and swapping the executable.
#include "upgrade/upgrade.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/env.h"
#include "platform/fs.h"

namespace orvik::upgrade {
namespace {

constexpr std::string_view kMockContent = "mock binary content";
constexpr size_t kVersionsLimit = 1 << 20;  // a list of release names; anything larger is wrong

std::string ServerBase(const Options& options) {
  return options.server_base.empty() ? settings::UpdateServerBase() : options.server_base;
}

// The update server is reached over HTTPS whatever the caller's transfer settings say.
http::Options TransferOptions(const Options& options) {
  http::Options transfer = options.transfer;
  transfer.require_secure = true;
  return transfer;
}


Error RenameError(const std::string& from, const std::string& to, int code) {
  Error os = Error::FromErrno(code);
  return Error::Wrapped(fmt::format("rename {} {}: {}", from, to, os.Text()), os);
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

Result<std::vector<std::string>> MockVersions() {
  std::string listed = GetEnv("MOCK_UPGRADE_VERSIONS");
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
  if (list.is_null()) return versions;
  if (!list.is_array()) return Fail("versions list is not a JSON array of texts");
  for (const auto& item : list) {
    if (!item.is_string()) return Fail("versions list is not a JSON array of texts");
    versions.push_back(item.get<std::string>());
  }
  return versions;
}

// The version comes from the server's list: escaped, it stays one path segment.
std::string PathSegment(const std::string& text) {
  char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  if (escaped == nullptr) return text;
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

}  // namespace

Result<std::vector<std::string>> FetchVersions(const Options& options) {
  if (options.simulation) return MockVersions();
  http::Options transfer = TransferOptions(options);
  transfer.max_body_bytes = kVersionsLimit;
  auto response = http::Get(ServerBase(options) + "/versions.json", transfer);
  if (!response) return Fail(response.error());
  if (response->status_code != 200) return Fail("status " + response->status_text);
  return DecodeVersions(response->body);
}

Result<std::string> ExecutablePath(const Options& options) {
  if (options.executable_path.empty()) {
    auto path = fs::ExecutablePath();
    if (!path) return Fail(path.error().Wrap("failed to find current executable path"));
    return path;
  }
  char* real = ::realpath(options.executable_path.c_str(), nullptr);
  if (real == nullptr) {
    return Fail(PathError("realpath", options.executable_path, errno)
                    .Wrap("failed to find current executable path"));
  }
  std::string path(real);
  ::free(real);
  return path;
}

Result<Download> Download::Create(const std::string& executable) {
  std::string pattern = fs::Join(fs::Dir(executable), "." + fs::Base(executable) + ".new-XXXXXX");
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    return Fail(PathError("open", pattern, errno).Wrap("failed to create new executable file"));
  }
  Download download(executable, std::string(name.data()), fd);
  // mkstemp gives 0600; the release must be runnable by everyone, as the file it replaces.
  if (::fchmod(fd, 0755) != 0) {
    return Fail(PathError("chmod", download.temp_path_, errno)
                    .Wrap("failed to create new executable file"));
  }
  return download;
}

Download::Download(Download&& other) noexcept { *this = std::move(other); }

Download& Download::operator=(Download&& other) noexcept {
  if (this != &other) {
    Discard();
    executable_ = std::move(other.executable_);
    temp_path_ = std::exchange(other.temp_path_, std::string());
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Download::~Download() { Discard(); }

void Download::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

Status Download::Write(std::string_view chunk) {
  while (!chunk.empty()) {
    ssize_t n = ::write(fd_, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(PathError("write", temp_path_, errno));
    chunk.remove_prefix(static_cast<size_t>(n));
    size_ += static_cast<size_t>(n);
  }
  return Ok();
}

Status Download::Finish() {
  if (::fsync(fd_) != 0) return Fail(PathError("sync", temp_path_, errno));
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Fail(PathError("close", temp_path_, errno));
  return Ok();
}

Status DownloadBinary(const std::string& version, const std::string& asset, const Options& options,
                      Download& into) {
  if (options.simulation) {
    ORVIK_TRY(into.Write(kMockContent));
    return into.Finish();
  }
  std::string url = ServerBase(options) + "/dist/" + PathSegment(version) + "/" + asset;
  auto response = http::Get(url, TransferOptions(options),
                            [&into](std::string_view chunk) { return into.Write(chunk); });
  if (!response) return Fail(response.error());
  if (response->status_code != 200) return Fail("status " + response->status_text);
  if (into.size() == 0) return Fail("empty download");
  return into.Finish();
}

Status ReplaceExecutable(Download& download) {
  if (download.temp_path_.empty()) {
    return Fail(Error("no download to install").Wrap("failed to create new executable file"));
  }
  if (download.fd_ >= 0) ORVIK_TRY_WRAP(download.Finish(), "failed to create new executable file");
  const std::string& target = download.executable_;
  std::string backup = target + ".old";
  ::unlink(backup.c_str());
  // A hard link keeps the backup without a moment in which the executable is missing; where
  // links are refused, moving the file aside as the backup does the same job.
  bool linked = ::link(target.c_str(), backup.c_str()) == 0;
  if (!linked && ::rename(target.c_str(), backup.c_str()) != 0) {
    return Fail(RenameError(target, backup, errno).Wrap("failed to rename current executable"));
  }
  if (::rename(download.temp_path_.c_str(), target.c_str()) != 0) {
    int code = errno;
    if (linked) {
      ::unlink(backup.c_str());
    } else {
      ::rename(backup.c_str(), target.c_str());
    }
    return Fail(RenameError(download.temp_path_, target, code)
                    .Wrap("failed to create new executable file"));
  }
  download.temp_path_.clear();
  int dir = ::open(fs::Dir(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  // A system that keeps the old file busy leaves it; the next upgrade removes it first.
  ::unlink(backup.c_str());
  return Ok();
}

}  // namespace orvik::upgrade

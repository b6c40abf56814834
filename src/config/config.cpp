#include "config/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "compose/compose.h"
#include "config/codec.h"
#include "config/password.h"
#include "config/ssh_key.h"
#include "config/validation.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace orvik::config {
namespace {

constexpr mode_t kOwnerOnly = 0600;

constexpr std::array<std::pair<const char*, Form>, 3> kFiles = {{
    {kYAMLFile, Form::kYAML},
    {kJSONFile, Form::kJSON},
    {kTXTFile, Form::kTXT},
}};

Result<Config> Decode(std::string_view data, Form form) {
  switch (form) {
    case Form::kYAML:
      return DecodeYAML(data);
    case Form::kJSON:
      return DecodeJSON(data);
    case Form::kTXT:
      return ParseTXT(data);
  }
  return Fail("unknown configuration form");
}

void FillDefaults(Config& cfg) {
  for (std::string* password : {&cfg.db_root_password, &cfg.db_password, &cfg.admin_password}) {
    if (password->empty()) *password = GenerateRandomPassword();
  }
  if (cfg.image.empty()) cfg.image = settings::DefaultImage();
  if (cfg.version.empty()) cfg.version = kDefaultVersion;
}

// The file a save replaces: a linked file's target, so the link stays and the target is
// replaced (a link to nothing is replaced itself).
std::string FinalPath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

// Writes `data` to a new temporary file beside `target`, named as fs::WriteFileAtomic names its
// own (".NAME.tmp-XXXXXX"), flushed to the disk; returns its path.
Result<std::string> StageFile(const std::string& target, std::string_view data) {
  std::string temp = fs::Join(fs::Dir(target), "." + fs::Base(target) + ".tmp-XXXXXX");
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(PathError("open", target, errno));
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Fail(PathError("write", target, code));
  };
  if (::fchmod(fd, kOwnerOnly) != 0) return fail(errno);
  for (size_t done = 0; done < data.size();) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return Fail(PathError("write", target, code));
  }
  return temp;
}

void SyncDir(const std::string& file) {
  int fd = ::open(fs::Dir(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

void ApplyHostNameFallback(Config& cfg) {
  if (cfg.host_name.empty() && !cfg.domain.empty()) cfg.host_name = cfg.domain;
}

Result<Config> LoadConfig(const std::string& dir) {
  for (const auto& [name, form] : kFiles) {
    std::string path = fs::Join(dir, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return Fail(PathError("lstat", path, errno).Wrap("failed to load " + path));
    }
    auto cfg = LoadConfigFile(path, form);
    if (cfg) return cfg;
    // A file that is there must never read as none: the next save would replace it, database
    // passwords included. A link to nothing therefore loses its not-exist cause.
    const std::string context = "failed to load " + path;
    if (cfg.error().IsNotExist()) return Fail(Error(context + ": " + cfg.error().Text()));
    return Fail(cfg.error().Wrap(context));
  }
  return Fail(Error::FromErrno(ENOENT));
}

Result<Config> LoadConfigFile(const std::string& path, Form form) {
  auto data = fs::ReadFile(path);
  if (!data) return Fail(data.error());
  auto cfg = Decode(*data, form);
  if (!cfg) return cfg;
  // App names become bench arguments, folder names and compose.yml entries: a hand-written
  // one that is not a package name stops every command before anything runs.
  ORVIK_TRY(ValidateAppNames(cfg->apps));
  ApplyHostNameFallback(*cfg);
  return cfg;
}

Result<Config> LoadConfigFile(const std::string& path, std::string_view form) {
  if (form == "YAML") return LoadConfigFile(path, Form::kYAML);
  if (form == "JSON") return LoadConfigFile(path, Form::kJSON);
  if (form == "TXT") return LoadConfigFile(path, Form::kTXT);
  return Fail("unknown configuration form \"" + std::string(form) + "\"");
}

Status SaveConfig(const std::string& dir, Config& cfg) {
  auto pending = PendingSave::Prepare(dir, cfg);
  if (!pending) return Fail(pending.error());
  return pending->Commit();
}

Result<PendingSave> PendingSave::Prepare(const std::string& dir, Config& cfg) {
  FillDefaults(cfg);
  auto yaml = EncodeYAML(cfg);
  if (!yaml) return Fail(yaml.error());
  auto compose = compose::RenderDockerCompose(cfg, compose::SSHKeyVolume(GetSSHKeyPath()));
  if (!compose) return Fail(compose.error());
  auto lock = ProjectLock::Acquire(dir);
  if (!lock) return Fail(lock.error());
  PendingSave save(dir, std::move(*lock));
  for (const auto& [name, data] : {std::pair{kYAMLFile, std::string_view(*yaml)},
                                   std::pair{compose::kComposeFile, std::string_view(*compose)}}) {
    std::string target = FinalPath(fs::Join(dir, name));
    auto temp = StageFile(target, data);
    if (!temp) return Fail(temp.error());
    save.staged_.push_back({std::move(*temp), std::move(target)});
  }
  return save;
}

Status PendingSave::Commit() {
  if (staged_.size() != 2 || !lock_) return Fail("save already done");
  Staged& yaml = staged_[0];
  Staged& compose = staged_[1];
  auto previous = fs::ReadFile(yaml.target);
  // Discard() empties staged_: what an error names is copied out first.
  if (::rename(yaml.temp.c_str(), yaml.target.c_str()) != 0) {
    int code = errno;
    Error error = PathError("rename", yaml.target, code);
    Discard();
    return Fail(error);
  }
  yaml.temp.clear();
  SyncDir(yaml.target);
  if (::rename(compose.temp.c_str(), compose.target.c_str()) != 0) {
    int code = errno;
    // The two files must agree: put the previous configuration back (or none, as before).
    if (previous) {
      (void)fs::WriteFileAtomic(yaml.target, *previous, kOwnerOnly);
    } else {
      (void)fs::Remove(yaml.target);
    }
    Error error = PathError("rename", compose.target, code);
    Discard();
    return Fail(error);
  }
  compose.temp.clear();
  SyncDir(compose.target);
  // Only now that the YAML form is safely written may the hand-written forms go.
  for (const char* name : {kJSONFile, kTXTFile}) (void)fs::Remove(fs::Join(dir_, name));
  Discard();
  return Ok();
}

void PendingSave::Discard() {
  for (const Staged& staged : staged_) {
    if (!staged.temp.empty()) ::unlink(staged.temp.c_str());
  }
  staged_.clear();
  lock_.reset();
}

PendingSave::~PendingSave() { Discard(); }

}  // namespace orvik::config

// Saving a project's two files, its configuration and compose.yml, as a pair under the project
// lock, so that they never disagree.
#include "store/project_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "compose/compose.h"
#include "config/codec.h"
#include "config/ssh_key.h"
#include "platform/fs.h"

namespace orvik::store {
namespace {

using config::kJSONFile;
using config::kTXTFile;
using config::kYAMLFile;

constexpr mode_t kOwnerOnly = 0600;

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

Status SaveConfig(const std::string& dir, config::Config& cfg) {
  auto pending = PendingSave::Prepare(dir, cfg);
  if (!pending) return Fail(pending.error());
  return pending->Commit();
}

Result<PendingSave> PendingSave::Prepare(const std::string& dir, config::Config& cfg) {
  config::FillDefaults(cfg);
  auto yaml = config::EncodeYAML(cfg);
  if (!yaml) return Fail(yaml.error());
  auto compose = compose::RenderDockerCompose(cfg, compose::SSHKeyVolume(config::GetSSHKeyPath()));
  if (!compose) return Fail(compose.error());
  auto lock = config::ProjectLock::Acquire(dir);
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

}  // namespace orvik::store

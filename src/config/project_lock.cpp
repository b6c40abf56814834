/*
 * Takes an exclusive flock on a file in the project folder; the lock belongs to the open
 * descriptor, so closing that releases it.
 */
#include "config/project_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fs.h"

namespace orvik::config {

Result<ProjectLock> ProjectLock::Acquire(const std::string& dir) {
  const std::string path = fs::Join(dir, kLockFile);
  // Read access is enough for flock, and lets a lock file made by another user be shared.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(PathError("open", path, errno));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // Saved first, because close may change errno.
    int code = errno;
    ::close(fd);
    return Fail(PathError("lock", path, code));
  }
  return ProjectLock(fd);
}

// Leaves -1 behind, so the moved-from object closes nothing.
ProjectLock::ProjectLock(ProjectLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ProjectLock& ProjectLock::operator=(ProjectLock&& other) noexcept {
  if (this != &other) {
    // Lets go of the lock held so far before taking over the other.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ProjectLock::~ProjectLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvik::config

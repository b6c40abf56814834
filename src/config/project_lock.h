// The lock that the writers of one project's files take, so that two commands saving the same
// project at once write orvik-config.yaml and compose.yml one after the other, never interleaved.
#pragma once

#include <string>

#include "platform/error.h"

namespace orvik::config {

// The lock file, kept in the project folder (it is never removed: a process waiting on the old
// file would otherwise hold a lock nobody else sees).
inline constexpr const char* kLockFile = ".orvik-config.lock";

// Holds the project's exclusive lock for as long as it lives. Only one may be held per project
// in a process: a second Acquire there waits for ever.
class ProjectLock {
 public:
  // Waits for the lock of the project in `dir`, creating the lock file when it is missing. A
  // symbolic link in its place is refused, so the file is never created elsewhere through it.
  static Result<ProjectLock> Acquire(const std::string& dir);

  ProjectLock(ProjectLock&& other) noexcept;
  ProjectLock& operator=(ProjectLock&& other) noexcept;
  ProjectLock(const ProjectLock&) = delete;
  ProjectLock& operator=(const ProjectLock&) = delete;
  ~ProjectLock();

 private:
  explicit ProjectLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace orvik::config

// A self-pipe: a byte written to one end wakes a thread polling the other (internal).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"

namespace orvik::tui::internal {

class Pipe {
 public:
  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }

  // Both ends close on exec and never block, so a signal handler can write without waiting.
  Status Open() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
      return Fail(Error::FromErrno(errno).Wrap("failed to create pipe"));
    }
    return Ok();
  }

  int ReadFd() const { return fds_[0]; }
  int WriteFd() const { return fds_[1]; }

  void Notify(unsigned char byte = 1) const {
    [[maybe_unused]] const ssize_t n = ::write(fds_[1], &byte, 1);
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace orvik::tui::internal

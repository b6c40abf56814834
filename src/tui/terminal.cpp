/*
 * Wraps POSIX calls to read bytes, query the window size and switch a terminal between two stored
 * settings: those found by Enable and a raw copy. Suspend and Restore write the first, Resume the
 * second, and a descriptor of -1 marks a guard with nothing left to do.
 */
#include "tui/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace orvik::tui {

const Error& ErrEof() {
  static const Error kEof = Error::Sentinel("EOF");
  return kEof;
}

ReadResult FdReader::Read(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n > 0) return {.count = static_cast<std::size_t>(n)};
    if (n == 0) return {.error = ErrEof()};
    // A signal that interrupts the read before any byte arrives is not an input failure, so the
    // read starts again.
    if (errno == EINTR) continue;
    return {.error = Error::FromErrno(errno).Wrap("read")};
  }
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

std::optional<WindowSizeMsg> TerminalSize(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::nullopt;
  return WindowSizeMsg{.width = ws.ws_col, .height = ws.ws_row};
}

Result<RawMode> RawMode::Enable(int fd) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    return Fail(Error::FromErrno(errno).Wrap("failed to read terminal settings"));
  }
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | INPCK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // With one byte as the minimum and no timer, a read returns as soon as a single key byte is
  // there.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSAFLUSH drops input received but not yet read, so earlier typing is not taken as keys.
  if (::tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
    return Fail(Error::FromErrno(errno).Wrap("failed to set raw mode"));
  }
  return RawMode(fd, saved, raw);
}

RawMode::RawMode(RawMode&& other) noexcept
    : fd_(other.fd_), saved_(other.saved_), raw_(other.raw_) {
  // Otherwise the moved-from guard's destructor would end raw mode under the new owner.
  other.fd_ = -1;
}

RawMode::~RawMode() { Restore(); }

void RawMode::Restore() {
  if (fd_ < 0) return;
  ::tcsetattr(fd_, TCSADRAIN, &saved_);
  fd_ = -1;
}

void RawMode::Suspend() {
  if (fd_ >= 0) ::tcsetattr(fd_, TCSADRAIN, &saved_);
}

Status RawMode::Resume() {
  if (fd_ < 0) return Ok();
  // Keys typed right after the job was continued are kept: they were meant for this program.
  if (::tcsetattr(fd_, TCSADRAIN, &raw_) != 0) {
    return Fail(Error::FromErrno(errno).Wrap("failed to set raw mode"));
  }
  return Ok();
}

}  // namespace orvik::tui

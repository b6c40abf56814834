// The terminal seen from a program: byte readers for key input, raw mode, the window size.
#pragma once

#include <termios.h>

#include <cstddef>
#include <optional>
#include <span>

#include "platform/error.h"
#include "tui/message.h"

namespace orvik::tui {

// The end of input; readers return it (recognise it with Is) when nothing more will come.
const Error& ErrEof();

struct ReadResult {
  std::size_t count = 0;       // bytes placed at the start of the buffer
  std::optional<Error> error;  // ErrEof at the end of input, or the failure; may come with bytes
};

// A source of key bytes, read on the program's input thread.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Blocks until at least one byte, the end of input or a failure.
  virtual ReadResult Read(std::span<char> buffer) = 0;
  // A descriptor that poll(2) reports readable when Read will not block, or -1. With one, the
  // program can stop waiting for keys at quit and time out an incomplete escape sequence; a
  // reader without one must not block for long, and each of its reads is decoded on its own.
  virtual int PollFd() const { return -1; }
};

// Reads a file descriptor (standard input by default); retries on EINTR; 0 bytes is ErrEof.
class FdReader : public ByteReader {
 public:
  explicit FdReader(int fd = 0) : fd_(fd) {}
  ReadResult Read(std::span<char> buffer) override;
  int PollFd() const override { return fd_; }

 private:
  int fd_;
};

bool IsTerminal(int fd);

// The size of the terminal on `fd`, or nullopt when it is not a terminal.
std::optional<WindowSizeMsg> TerminalSize(int fd);

// Puts a terminal into raw mode for as long as the guard lives: no line editing, no echo, no
// signals from ctrl+c/ctrl+z (they arrive as keys), no flow control, 8-bit input; output
// processing stays on so "\n" still starts a new line. The original settings come back when the
// guard is destroyed (also while an exception unwinds) or when Restore is called; Suspend and
// Resume hand the terminal back for a while (a stopped job) and take it again.
class RawMode {
 public:
  // Fails when `fd` is not a terminal or its settings cannot be changed.
  static Result<RawMode> Enable(int fd);

  RawMode(RawMode&& other) noexcept;
  RawMode& operator=(RawMode&&) = delete;
  RawMode(const RawMode&) = delete;
  ~RawMode();

  // Puts the original settings back for good.
  void Restore();
  // Puts the original settings back; the guard stays and Resume makes the terminal raw again.
  void Suspend();
  // Raw mode again (also after someone else changed the settings). Errors: the settings could
  // not be changed.
  Status Resume();
  // The settings to put back (for a signal handler that must restore without the guard).
  const termios& Saved() const { return saved_; }
  int Fd() const { return fd_; }

 private:
  RawMode(int fd, const termios& saved, const termios& raw) : fd_(fd), saved_(saved), raw_(raw) {}
  int fd_ = -1;
  termios saved_{};
  termios raw_{};
};

}  // namespace orvik::tui

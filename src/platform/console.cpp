#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <optional>
#include <utility>

#include "platform/text.h"

namespace orvik {
namespace {

// Reads of standard input for a line prompt: as much as a pipe holds (a terminal gives one line
// per read anyway).
constexpr std::size_t kLineChunk = 4096;

// While a password is typed the terminal does not echo; a signal that ends the process in the
// middle must not leave the user's shell without echo, so the handlers put it back first.
constexpr std::array<int, 3> kRestoreSignals = {SIGINT, SIGTERM, SIGHUP};
termios g_saved_termios;
volatile sig_atomic_t g_echo_fd = -1;
std::array<struct sigaction, 3> g_previous_actions;

void RestoreEchoAndReraise(int signal_number) {
  if (g_echo_fd >= 0) ::tcsetattr(g_echo_fd, TCSANOW, &g_saved_termios);
  for (std::size_t i = 0; i < kRestoreSignals.size(); ++i) {
    if (kRestoreSignals[i] == signal_number) {
      ::sigaction(signal_number, &g_previous_actions[i], nullptr);
    }
  }
  ::raise(signal_number);
}

// Terminal echo off on `fd` for the object's lifetime; nothing when `fd` is not a terminal.
class EchoOff {
 public:
  explicit EchoOff(int fd) {
    termios settings;
    if (!::isatty(fd) || ::tcgetattr(fd, &settings) != 0) return;
    g_saved_termios = settings;
    g_echo_fd = fd;
    struct sigaction action = {};
    action.sa_handler = RestoreEchoAndReraise;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kRestoreSignals.size(); ++i) {
      ::sigaction(kRestoreSignals[i], &action, &g_previous_actions[i]);
    }
    // ECHONL keeps the line end visible, so the next output starts on a new line.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    settings.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSANOW, &settings);
    active_ = true;
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(g_echo_fd, TCSANOW, &g_saved_termios);
    for (std::size_t i = 0; i < kRestoreSignals.size(); ++i) {
      ::sigaction(kRestoreSignals[i], &g_previous_actions[i], nullptr);
    }
    g_echo_fd = -1;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
};

// The one reader of standard input. Every prompt reads through it, so bytes that one prompt read
// ahead are the next prompt's first bytes instead of being lost in a buffer nobody looks at.
class InputReader {
 public:
  explicit InputReader(int fd) : fd_(fd) {}

  InputLine ReadLine() {
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        InputLine line{.text = pending_.substr(0, end), .ended = true};
        pending_.erase(0, end + 1);
        return line;
      }
      if (!Fill(kLineChunk)) return {.text = std::exchange(pending_, {}), .ended = false};
    }
  }

  // What is pending, or else one read of at most `limit` bytes (a terminal gives one line, a
  // pipe what it holds so far), cut after the first line end; the rest stays pending.
  std::string ReadAnswer(std::size_t limit) {
    if (pending_.empty()) Fill(limit);
    std::size_t take = std::min(limit, pending_.size());
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos && end < take) take = end + 1;
    std::string answer = pending_.substr(0, take);
    pending_.erase(0, take);
    return answer;
  }

  int fd() const { return fd_; }

 private:
  // One read of at most `limit` bytes appended to what is pending; false at end of input.
  bool Fill(std::size_t limit) {
    std::string chunk(limit, '\0');
    for (;;) {
      const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      pending_.append(chunk, 0, static_cast<std::size_t>(n));
      return true;
    }
  }

  int fd_;
  std::string pending_;
};

class ProcessConsole : public Console {
 public:
  std::ostream& Out() override { return std::cout; }
  std::ostream& Err() override { return std::cerr; }
  bool IsTerminal(ConsoleStream stream) const override {
    return ::isatty(stream == ConsoleStream::kInput ? STDIN_FILENO : STDOUT_FILENO) == 1;
  }

 protected:
  InputLine ReadLine(Echo echo) override {
    std::optional<EchoOff> echo_off;
    if (echo == Echo::kHide) echo_off.emplace(input_.fd());
    return input_.ReadLine();
  }
  std::string ReadAnswer(std::size_t limit) override { return input_.ReadAnswer(limit); }

 private:
  InputReader input_{STDIN_FILENO};
};

}  // namespace

InputLine Console::PromptLine(std::string_view prompt, Echo echo) {
  Out() << prompt;
  Out().flush();
  return ReadLine(echo);
}

Answer Console::AskYesNo(std::string_view question) {
  Out() << question;
  Out().flush();
  const std::string raw = ReadAnswer(kAnswerLimit);
  if (raw.empty()) return Answer::kNoInput;
  return text::AsciiLower(text::TrimSpace(raw)).starts_with('y') ? Answer::kYes : Answer::kNo;
}

void Console::Warn(std::string_view message) { Err() << "Warning: " << message << "\n"; }

Console& StandardConsole() {
  static ProcessConsole console;
  return console;
}

}  // namespace orvik

/*
 * Carries signals to the program loop's queue by way of a pipe, so that the real work happens on
 * an ordinary thread. The handler writes the signal number as one byte; Loop reads it back and
 * posts the matching event. One watcher at a time owns the handlers, claimed through g_signal_fd,
 * and Stop restores the previous handlers before it wakes and joins the thread.
 */
#include "tui/signal_watcher.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "tui/program.h"
#include "tui/terminal.h"

namespace orvik::tui::internal {

namespace {

constexpr std::array<int, 6> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};

// The write end of the active watcher's pipe; the handler may only do async-signal-safe work.
std::atomic<int> g_signal_fd{-1};

extern "C" void OnSignal(int signo) {
  // write may change errno, and the interrupted code may be about to read its own value.
  const int saved_errno = errno;
  const int fd = g_signal_fd.load();
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

Error Interrupted(int signo) {
  std::string name = ::strsignal(signo);
  if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return Error::Wrapped("program interrupted by signal: " + name, ErrInterrupted());
}

}  // namespace

Status SignalWatcher::Start() {
  ORVIK_TRY(signals_.Open());
  ORVIK_TRY(wake_.Open());
  int expected = -1;
  // The exchange fails when another watcher holds the slot; installed_ then stays false, so Stop
  // leaves that watcher's handlers alone.
  if (!g_signal_fd.compare_exchange_strong(expected, signals_.WriteFd())) return Ok();
  installed_ = true;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &previous_[i]);
  }
  // A signal that arrives before this thread runs waits in the pipe as a byte.
  thread_ = std::thread([this] { Loop(); });
  return Ok();
}

void SignalWatcher::Stop() {
  if (!installed_) return;
  installed_ = false;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  g_signal_fd = -1;
  wake_.Notify();
  if (thread_.joinable()) thread_.join();
}

void SignalWatcher::Loop() {
  for (;;) {
    std::array<pollfd, 2> fds = {pollfd{.fd = signals_.ReadFd(), .events = POLLIN},
                                 pollfd{.fd = wake_.ReadFd(), .events = POLLIN}};
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    unsigned char signo = 0;
    // The read end never blocks, so this drains all waiting bytes and then ends, also when poll
    // was merely interrupted and there is nothing to read.
    while (::read(signals_.ReadFd(), &signo, 1) == 1) {
      if (signo == SIGTSTP) {
        queue_.Push(SuspendEvent{});
      } else if (signo == SIGCONT) {
        queue_.Push(ContinueEvent{});
      } else if (signo != SIGWINCH) {
        queue_.Push(StopEvent{Interrupted(signo)});
      } else if (const auto size = size_fd_ >= 0 ? TerminalSize(size_fd_) : std::nullopt) {
        queue_.Push(Msg(*size));
      }
    }
  }
}

}  // namespace orvik::tui::internal

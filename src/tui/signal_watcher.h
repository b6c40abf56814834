// Turns SIGWINCH into WindowSizeMsg, SIGINT/SIGTERM/SIGHUP into a stop of the program loop, so
// the terminal is put back in order before the program ends, and SIGTSTP/SIGCONT into a suspend
// and a continue, so the terminal is released before the process stops and taken back after
// (internal).
#pragma once

#include <csignal>
#include <thread>

#include "tui/event_queue.h"
#include "tui/pipe.h"

namespace orvik::tui::internal {

class SignalWatcher {
 public:
  // `size_fd` is the terminal whose size is reported, or -1.
  SignalWatcher(EventQueue& queue, int size_fd) : queue_(queue), size_fd_(size_fd) {}
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  ~SignalWatcher() { Stop(); }

  // Installs the handlers. A program running inside another one leaves them to the outer one.
  Status Start();
  // Puts the previous handlers back and ends the thread.
  void Stop();

 private:
  void Loop();

  EventQueue& queue_;
  int size_fd_;
  bool installed_ = false;
  Pipe signals_;
  Pipe wake_;
  struct sigaction previous_[6] = {};
  std::thread thread_;
};

}  // namespace orvik::tui::internal

// The program loop's inbox (internal to the program and its helper threads).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "platform/error.h"
#include "tui/message.h"

namespace orvik::tui::internal {

// Ends the loop after the events before it: without an error for a quit request or the end of
// input, with one for a failure or a signal.
struct StopEvent {
  std::optional<Error> error;
};

// SIGTSTP from outside: release the terminal, stop the process, take the terminal back.
struct SuspendEvent {};
// SIGCONT: the process ran on after a stop it did not ask for; take the terminal back.
struct ContinueEvent {};

using Event = std::variant<Msg, StopEvent, SuspendEvent, ContinueEvent>;
using Clock = std::chrono::steady_clock;

class EventQueue {
 public:
  // Dropped once the queue is closed.
  void Push(Event event) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      events_.push_back(std::move(event));
    }
    ready_.notify_one();
  }

  // The oldest event, waiting for one until `deadline` (forever without one); nullopt on timeout.
  std::optional<Event> Pop(std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto has_event = [this] { return !events_.empty(); };
    if (deadline) {
      if (!ready_.wait_until(lock, *deadline, has_event)) return std::nullopt;
    } else {
      ready_.wait(lock, has_event);
    }
    return Take();
  }

  std::optional<Event> TryPop() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    return Take();
  }

  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    events_.clear();
  }

 private:
  Event Take() {
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Event> events_;
  bool closed_ = false;
};

}  // namespace orvik::tui::internal

// Interrupted work: SIGINT and SIGTERM while a child runs or a transfer is under way are recorded
// (never acted on inside the handler); the waiting code forwards them to the child, waits for
// it, and the command ends with an interrupted error. Main then runs the registered cleanups
// and ends the process the conventional way (the signal's default action, status 128+signal).
// Outside such a window the signals keep their usual dispositions (a prompt still dies at once).
#pragma once

#include <functional>
#include <string>

#include "platform/error.h"

namespace orvik::interrupt {

// While at least one Window is open, SIGINT and SIGTERM are recorded instead of acted on.
class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
};

// The first signal recorded (SIGINT or SIGTERM), 0 when none.
int Received();
// Readable once a signal was recorded; -1 before the first Window opened.
int WakeFd();
// Empties WakeFd and returns the signal to pass on to the child: one that arrived since the last
// call and was sent to this process alone (by kill); 0 when there is none. A terminal's ctrl+c
// already reached every process of the foreground group, the child included.
int TakeForward();

// The cause of every error that an interruption produces; "interrupted".
const Error& ErrInterrupted();

// Work to undo when an interrupted command ends (a temporary file to remove). Returns an id for
// Remove. Cleanups run on the main thread, from RunCleanups, never inside a signal handler.
int AddCleanup(std::function<void()> cleanup);
void RemoveCleanup(int id);
void RunCleanups();

// Removes `path` if the command ends interrupted while this object lives.
class RemoveOnInterrupt {
 public:
  explicit RemoveOnInterrupt(std::string path);
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

 private:
  int id_;
};

// When a signal was recorded: runs the cleanups and ends the process with that signal's
// default action. Otherwise returns.
void FinishIfInterrupted();

}  // namespace orvik::interrupt

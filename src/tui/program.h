// The Elm-style program loop: one model, its Init once, then Update for every message and View
// after each round of updates, drawn inline below earlier output.
//
// Threads: Run's caller is the loop thread and the only one that touches the model. An input
// thread reads and decodes keys and posts them; a signal thread turns SIGWINCH into
// WindowSizeMsg, SIGINT/SIGTERM/SIGHUP into an orderly stop and SIGTSTP/SIGCONT into a suspend
// and a continue; Background commands run on threads of their own. All of them only post to the
// loop's queue.
//
// Suspending (ctrl+z read from the terminal, or SIGTSTP): the terminal is released as at the
// end (bracketed paste off, cursor shown, below the frame, original settings), the process
// stops like any shell job, and once continued (`fg`) the terminal is raw again, the model gets
// the window size and the whole view is drawn as a new frame where the cursor is.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "tui/message.h"
#include "tui/terminal.h"

namespace orvik::tui {

// The state of one screen. Update changes the model in place and returns the work to do; none of
// the three needs a terminal, so tests drive a model by calling them directly.
class Model {
 public:
  virtual ~Model() = default;
  virtual Cmd Init() { return {}; }
  virtual Cmd Update(const Msg& msg) = 0;
  virtual std::string View() const = 0;
  // Called once when the loop has ended, however it ended (quit, end of input, a signal, a
  // failure), after the terminal is restored and before Run waits for running Background
  // commands: the place to cut such work short when nobody will see its outcome.
  virtual void Stopped() {}
};

// Run stopped because of SIGINT, SIGTERM or SIGHUP ("program interrupted by signal: terminated").
const Error& ErrInterrupted();

// Stops the process as a shell job is stopped (SIGTSTP with its default action, to the whole
// process group) and returns once it is continued.
void StopProcess();

struct ProgramOptions {
  // Key input. nullptr: standard input, put into raw mode (and bracketed paste) when it is a
  // terminal. Another reader (an EofTrackingReader, a test script) is read as it is.
  ByteReader* input = nullptr;
  // Receives every byte the program draws. Unset: standard output, and the window size is read
  // from it.
  std::function<void(std::string_view)> output;
  // Catch SIGINT/SIGTERM/SIGHUP/SIGWINCH/SIGTSTP/SIGCONT while running (the previous handlers
  // come back after).
  bool catch_signals = true;
  // Stops the process once the terminal has been released and returns when it may be taken
  // back. Unset: StopProcess. ctrl+z suspends when key input is the terminal or this is set;
  // otherwise it is a key like any other and reaches the model.
  std::function<void()> suspend;
};

class Program {
 public:
  explicit Program(Model& model, ProgramOptions options = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Runs until the model returns Quit, Quit() is called, the input ends (the model gets every
  // message read before that), or a signal stops it. The last view stays on screen with the
  // cursor on the line below; the terminal is restored on every way out, exceptions from the
  // model included (they propagate). Waits for running Background commands before returning.
  // Errors: the terminal could not be set up, reading input or writing output failed,
  // ErrInterrupted.
  Status Run();

  // Posts a message to the loop (thread-safe). Dropped once the program has stopped.
  void Send(Msg msg);
  // Asks the loop to stop after the messages already posted (thread-safe).
  void Quit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvik::tui

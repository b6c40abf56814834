// Running child processes: argv lists, never a shell.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/error.h"

namespace orvik {

// What happens to one of the child's standard streams.
enum class Stream {
  kNull,     // connected to /dev/null
  kInherit,  // the console's stream
  kCapture,  // collected into the Outcome
  kTee,      // collected and also copied to the console's stream
};

// Lets another thread stop a running command. A Command that carries one is started by the real
// runner as the leader of a process group of its own (so a signal reaches the helpers it starts
// too, and a terminal's keys do not); while it runs its group is registered here. Thread-safe.
class Interrupter {
 public:
  // Sends `signal` to the running child's process group. Asked before the child started, the
  // child gets it as soon as it starts; asked after it ended, nothing is sent.
  void Interrupt(int signal);
  // The last signal asked for, 0 when none: for runners that start no process (test fakes).
  int Requested() const;

  // For runners: the child `pid` started, leading its own group; a signal asked for earlier is
  // sent now.
  void Started(int pid);
  // For runners: the child ended (and is not yet reaped, so its number cannot have been reused);
  // nothing is sent from here on.
  void Ended();

 private:
  mutable std::mutex mutex_;
  int pid_ = 0;
  int requested_ = 0;
  bool ended_ = false;
};

struct Command {
  std::string program;            // looked up on PATH unless it contains "/"
  std::vector<std::string> args;  // arguments after the program name
  std::string dir;                // working directory; "" = the current one
  std::vector<std::string> env;   // "NAME=value" entries added to (or replacing in) ours
  Stream in = Stream::kNull;
  Stream out = Stream::kNull;
  Stream err = Stream::kNull;
  std::string input;  // fed to stdin when in == kCapture (kTee acts as kCapture)
  // Texts that must not reach the console or the captured output (a token inside a clone URL
  // that the child may echo): replaced by "***". Output the child would write straight to the
  // console then passes through us instead.
  std::vector<std::string> redact;
  // When set, the child runs in a process group of its own that this can signal from another
  // thread while Run waits.
  std::shared_ptr<Interrupter> interrupt;

  bool operator==(const Command&) const = default;
  // "program arg1 arg2" (for dry-run lines and logs).
  std::string Line() const;
};

struct Outcome {
  std::string out;  // captured standard output (kCapture/kTee)
  std::string err;  // captured standard error (kCapture/kTee)
};

// Runs commands. Production code uses the real runner; tests substitute a recorder.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs to the end. Failure: the program could not be started ("exec: \"x\": executable file
  // not found in $PATH"; "chdir DIR: ..." for a missing working directory), it exited non-zero
  // (Error::FromExit, text "exit status N") or a signal ended it ("signal: killed"). The
  // captured output is stored in *outcome (when given) in every case.
  virtual Status Run(const Command& command, Outcome* outcome = nullptr) = 0;
};

// The process-wide real runner (posix_spawn, polls both pipes, EINTR-safe wait).
ProcessRunner& RealRunner();

// Searches PATH; error: exec: "NAME": executable file not found in $PATH.
// A name containing "/" is checked as it is. An executable found only through a relative PATH
// entry (such as ".") is refused: exec: "NAME": cannot run executable found relative to current
// directory.
Result<std::string> LookPath(const std::string& name);

// The cause inside LookPath's (and Run's) not-found error, for callers that test with Is().
const Error& ErrNotFound();

}  // namespace orvik

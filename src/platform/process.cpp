#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/interrupt.h"
#include "platform/redactor.h"
#include "platform/text.h"

extern char** environ;

namespace orvik {

void Interrupter::Interrupt(int signal) {
  std::lock_guard lock(mutex_);
  requested_ = signal;
  if (pid_ > 0 && !ended_) ::kill(-pid_, signal);
}

int Interrupter::Requested() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void Interrupter::Started(int pid) {
  std::lock_guard lock(mutex_);
  pid_ = pid;
  ended_ = false;
  if (requested_ != 0) ::kill(-pid_, requested_);
}

void Interrupter::Ended() {
  std::lock_guard lock(mutex_);
  ended_ = true;
}

std::string Command::Line() const {
  std::string line = program;
  for (const auto& a : args) line += " " + a;
  return line;
}

namespace {

Error ExecError(const std::string& name, const Error& cause) {
  return Error::Wrapped("exec: " + text::Quote(name) + ": " + cause.Text(), cause);
}

// A regular file that this process may execute; otherwise the reason.
Status CheckExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail(PathError("stat", path, errno));
  if (S_ISDIR(st.st_mode)) return Fail(Error::FromErrno(EISDIR));
  if (!S_ISREG(st.st_mode)) return Fail(Error::FromErrno(EACCES));
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
    return Fail(Error::FromErrno(errno));
  }
  return Ok();
}

// PATH's folders in order; an empty entry means "." and an empty PATH has no folders.
std::vector<std::string> SplitPathList(const std::string& list) {
  std::vector<std::string> dirs;
  size_t start = 0;
  while (!list.empty()) {
    size_t end = list.find(':', start);
    std::string dir = list.substr(start, end == std::string::npos ? end : end - start);
    dirs.push_back(dir.empty() ? "." : dir);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return dirs;
}

// Our environment with the command's entries added; a later entry replaces an earlier one of
// the same name, so the child never sees two values for one variable.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  std::map<std::string, size_t> index;
  auto add = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    auto it = index.find(name);
    if (it != index.end()) {
      entries[it->second] = entry;
    } else {
      index.emplace(name, entries.size());
      entries.push_back(entry);
    }
  };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) add(*e);
  for (const auto& entry : extra) add(entry);
  return entries;
}

std::vector<char*> CStrings(std::vector<std::string>& words) {
  std::vector<char*> out;
  out.reserve(words.size() + 1);
  for (auto& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Pipe ends never take descriptors 0-2: when our own standard streams are closed, a low pipe
// descriptor would be overwritten by the child's dup2 of another stream.
Status MakePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(Error::FromErrno(errno).Wrap("pipe"));
  for (int i = 0; i < 2; ++i) {
    if (fds[i] > 2) continue;
    int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
    ::close(fds[i]);
    fds[i] = moved;
  }
  if (fds[0] < 0 || fds[1] < 0) {
    int code = errno;
    CloseFd(fds[0]);
    CloseFd(fds[1]);
    return Fail(Error::FromErrno(code).Wrap("pipe"));
  }
  return Ok();
}

void WriteConsole(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed console must not stop the child's output being collected
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// One child: the pipes the parent keeps and the file actions the child performs.
class Child {
 public:
  Child() { posix_spawn_file_actions_init(&actions_); }
  ~Child() {
    posix_spawn_file_actions_destroy(&actions_);
    for (int& fd : parent_) CloseFd(fd);
    for (int& fd : child_) CloseFd(fd);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  Status Attach(int target, Stream mode) {
    if (mode == Stream::kInherit) return Ok();
    if (mode == Stream::kNull) {
      int flags = target == 0 ? O_RDONLY : O_WRONLY;
      posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", flags, 0);
      return Ok();
    }
    int fds[2];
    ORVIK_TRY(MakePipe(fds));
    int child_end = target == 0 ? fds[0] : fds[1];
    parent_[target] = target == 0 ? fds[1] : fds[0];
    child_[target] = child_end;
    posix_spawn_file_actions_adddup2(&actions_, child_end, target);
    return Ok();
  }

  // Descriptors that someone opened without close-on-exec (ours or our parent's) stay with us:
  // a child gets only its three standard streams.
  void CloseOthers() { posix_spawn_file_actions_addclosefrom_np(&actions_, 3); }

  void ChangeDir(const std::string& dir) {
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str());
  }

  // `own_group`: the child leads a new process group instead of joining ours.
  Result<pid_t> Spawn(const std::string& path, std::vector<std::string> argv,
                      std::vector<std::string> env, bool own_group) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with no blocked signals and SIGPIPE, SIGINT and SIGQUIT at their defaults,
    // whatever this process has set up for itself (an interactive child must stay interruptible).
    sigset_t empty, default_set;
    sigemptyset(&empty);
    sigemptyset(&default_set);
    sigaddset(&default_set, SIGPIPE);
    sigaddset(&default_set, SIGINT);
    sigaddset(&default_set, SIGQUIT);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &default_set);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) {
      posix_spawnattr_setpgroup(&attr, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    auto c_argv = CStrings(argv);
    auto c_env = CStrings(env);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions_, &attr, c_argv.data(), c_env.data());
    posix_spawnattr_destroy(&attr);
    for (int& fd : child_) CloseFd(fd);
    if (rc != 0) return Fail(PathError("fork/exec", path, rc));
    return pid;
  }

  // Feeds `input` and collects both outputs until every pipe is closed; a signal recorded
  // meanwhile that was meant for us alone is passed on to the child `pid`.
  void Exchange(const Command& command, Outcome& outcome, pid_t pid, bool own_group);

 private:
  posix_spawn_file_actions_t actions_;
  std::array<int, 3> parent_{-1, -1, -1};
  std::array<int, 3> child_{-1, -1, -1};
};

// Blocks SIGPIPE for this thread while we write to the child's stdin, so a child that exits
// without reading its input gives EPIPE instead of killing us; a SIGPIPE raised meanwhile is
// consumed before the old mask comes back.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      sigset_t pipe_set;
      sigemptyset(&pipe_set);
      sigaddset(&pipe_set, SIGPIPE);
      timespec zero{0, 0};
      while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

// Passes on a recorded SIGINT/SIGTERM that only we received, so the child ends as we do. A child
// in a group of its own is outside the terminal's foreground group and never got a terminal's
// signal either: its whole group is given any signal recorded.
void ForwardSignal(pid_t pid, bool own_group) {
  int signal_number = interrupt::TakeForward();
  if (signal_number == 0 && own_group) signal_number = interrupt::Received();
  if (signal_number != 0) ::kill(own_group ? -pid : pid, signal_number);
}

void Child::Exchange(const Command& command, Outcome& outcome, pid_t pid, bool own_group) {
  SigpipeGuard guard;
  size_t written = 0;
  if (parent_[0] >= 0) {
    ::fcntl(parent_[0], F_SETFL, ::fcntl(parent_[0], F_GETFL) | O_NONBLOCK);
    if (command.input.empty()) CloseFd(parent_[0]);
  }
  // An inherited stream has a pipe here only when it is being redacted: forwarded, not kept.
  auto keep = [](Stream mode, std::string& sink) {
    return mode == Stream::kInherit ? nullptr : &sink;
  };
  auto shown = [](Stream mode) { return mode == Stream::kTee || mode == Stream::kInherit; };
  std::string* sinks[3] = {nullptr, keep(command.out, outcome.out), keep(command.err, outcome.err)};
  const bool console[3] = {false, shown(command.out), shown(command.err)};
  StreamRedactor redactors[3] = {StreamRedactor({}), StreamRedactor(command.redact),
                                 StreamRedactor(command.redact)};
  auto deliver = [&](int i, const std::string& text) {
    if (text.empty()) return;
    if (sinks[i] != nullptr) sinks[i]->append(text);
    if (console[i]) WriteConsole(i, text.data(), text.size());
  };
  char buf[65536];
  while (parent_[0] >= 0 || parent_[1] >= 0 || parent_[2] >= 0) {
    pollfd fds[4];
    for (int i = 0; i < 3; ++i) {
      fds[i] = {parent_[i], static_cast<short>(i == 0 ? POLLOUT : POLLIN), 0};
    }
    fds[3] = {interrupt::WakeFd(), POLLIN, 0};
    // A held-back tail (a possible start of a secret) waits briefly for the rest; a prompt that
    // happens to end like a secret begins must still be seen.
    bool holding = redactors[1].Holding() || redactors[2].Holding();
    int ready = ::poll(fds, 4, holding ? 200 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[3].revents != 0) {
      ForwardSignal(pid, own_group);
      if (--ready == 0) continue;
    }
    if (ready == 0) {
      for (int i = 1; i < 3; ++i) deliver(i, redactors[i].Flush());
      continue;
    }
    if (fds[0].revents != 0) {
      ssize_t n =
          ::write(parent_[0], command.input.data() + written, command.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      bool retry = n < 0 && (errno == EINTR || errno == EAGAIN);
      if ((n < 0 && !retry) || written == command.input.size()) CloseFd(parent_[0]);
    }
    for (int i = 1; i < 3; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t n = ::read(parent_[i], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        CloseFd(parent_[i]);
        deliver(i, redactors[i].Flush());
        continue;
      }
      deliver(i, redactors[i].Feed(std::string_view(buf, static_cast<size_t>(n))));
    }
  }
  for (int i = 1; i < 3; ++i) deliver(i, redactors[i].Flush());
}

// Waits for the child's end while passing on the signals meant for it. The child's process
// descriptor (where the system has one) makes its end something to poll for beside the signals.
// The interrupter (if any) hears of the end before the child is reaped, while its number still
// cannot belong to another process.
Result<int> Wait(pid_t pid, Interrupter* interrupter) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  Result<int> result = Fail(Error("wait: no status"));
  for (;;) {
    siginfo_t info{};
    int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc < 0 && errno != EINTR) {
      result = Fail(Error::FromErrno(errno).Wrap("wait"));
      break;
    }
    if (rc == 0 && info.si_pid == pid) {
      if (interrupter != nullptr) interrupter->Ended();
      int status = 0;
      pid_t done = -1;
      do {
        done = ::waitpid(pid, &status, 0);
      } while (done < 0 && errno == EINTR);
      if (done == pid) {
        result = status;
      } else {
        result = Fail(Error::FromErrno(errno).Wrap("wait"));
      }
      break;
    }
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {interrupt::WakeFd(), POLLIN, 0}};
    ::poll(fds, 2, pidfd >= 0 ? -1 : 100);
    if (fds[1].revents != 0) ForwardSignal(pid, interrupter != nullptr);
  }
  if (pidfd >= 0) ::close(pidfd);
  return result;
}

Status StatusError(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return Ok();
    return Fail(Error::FromExit(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    const char* name = ::sigdescr_np(WTERMSIG(status));
    std::string text = name != nullptr ? name : "signal " + std::to_string(WTERMSIG(status));
    if (!text.empty())
      text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return Fail(Error("signal: " + text));
  }
  return Fail(Error("wait: unexpected child status " + std::to_string(status)));
}

// The path to execute: PATH search for bare names, before anything starts.
Result<std::string> Resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return LookPath(program);
}

Status CheckDir(const std::string& dir) {
  if (dir.empty()) return Ok();
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return Fail(PathError("chdir", dir, errno));
  if (!S_ISDIR(st.st_mode)) return Fail(PathError("chdir", dir, ENOTDIR));
  return Ok();
}

class PosixRunner : public ProcessRunner {
 public:
  Status Run(const Command& command, Outcome* outcome) override {
    Outcome local;
    Outcome& sink = outcome != nullptr ? *outcome : local;
    sink = Outcome{};
    auto path = Resolve(command.program);
    if (!path) return Fail(path.error());
    ORVIK_TRY(CheckDir(command.dir));
    Child child;
    ORVIK_TRY(child.Attach(0, command.in == Stream::kTee ? Stream::kCapture : command.in));
    // Redacted output cannot go to the console directly: it comes through a pipe to us.
    bool redacting = std::ranges::any_of(command.redact, [](auto& s) { return !s.empty(); });
    auto wiring = [&](Stream mode) {
      return redacting && mode == Stream::kInherit ? Stream::kCapture : mode;
    };
    ORVIK_TRY(child.Attach(1, wiring(command.out)));
    ORVIK_TRY(child.Attach(2, wiring(command.err)));
    child.CloseOthers();
    child.ChangeDir(command.dir);
    std::vector<std::string> argv{command.program};
    argv.insert(argv.end(), command.args.begin(), command.args.end());
    // From here to the child's end SIGINT/SIGTERM are recorded and passed on; after an
    // interruption no further child starts, and the command ends interrupted.
    interrupt::Window window;
    if (interrupt::Received() != 0) return Fail(interrupt::ErrInterrupted());
    Interrupter* interrupter = command.interrupt.get();
    auto pid =
        child.Spawn(*path, std::move(argv), ChildEnvironment(command.env), interrupter != nullptr);
    if (!pid) return Fail(pid.error());
    if (interrupter != nullptr) interrupter->Started(*pid);
    child.Exchange(command, sink, *pid, interrupter != nullptr);
    auto status = Wait(*pid, interrupter);
    if (!status) return Fail(status.error());
    if (interrupt::Received() != 0) return Fail(interrupt::ErrInterrupted());
    return StatusError(*status);
  }
};

}  // namespace

const Error& ErrNotFound() {
  static const Error kNotFound = Error::Sentinel("executable file not found in $PATH");
  return kNotFound;
}

ProcessRunner& RealRunner() {
  static PosixRunner runner;
  return runner;
}

Result<std::string> LookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (auto st = CheckExecutable(name); !st) return Fail(ExecError(name, st.error()));
    return name;
  }
  for (const auto& dir : SplitPathList(GetEnv("PATH"))) {
    std::string candidate = fs::Join(dir, name);
    if (!CheckExecutable(candidate)) continue;
    // An executable found through a relative PATH entry would run whatever sits in the
    // current folder: refused.
    if (candidate.front() != '/') {
      return Fail(
          ExecError(name, Error("cannot run executable found relative to current directory")));
    }
    return candidate;
  }
  return Fail(ExecError(name, ErrNotFound()));
}

}  // namespace orvik

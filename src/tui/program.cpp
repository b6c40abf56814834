#include "tui/program.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "tui/event_queue.h"
#include "tui/input_pump.h"
#include "tui/renderer.h"
#include "tui/signal_watcher.h"

namespace orvik::tui {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";

// Runs a function when the scope ends, however it ends.
class ScopeExit {
 public:
  explicit ScopeExit(std::function<void()> fn) : fn_(std::move(fn)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { fn_(); }

 private:
  std::function<void()> fn_;
};

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error::FromErrno(errno).Wrap("failed to write to terminal"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok();
}

}  // namespace

const Error& ErrInterrupted() {
  static const Error kInterrupted = Error::Sentinel("program interrupted");
  return kInterrupted;
}

void StopProcess() {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction previous_stop = {};
  struct sigaction previous_continue = {};
  ::sigaction(SIGTSTP, &default_action, &previous_stop);
  // SIGCONT at its default only continues the process: the signal thread must not take this
  // continue for one from outside, since the caller takes the terminal back itself.
  ::sigaction(SIGCONT, &default_action, &previous_continue);
  sigset_t stop_signal;
  sigemptyset(&stop_signal);
  sigaddset(&stop_signal, SIGTSTP);
  sigset_t previous_mask;
  ::pthread_sigmask(SIG_UNBLOCK, &stop_signal, &previous_mask);
  // The whole process group stops, as the shell expects of a job (children included); this
  // thread stops before kill returns and goes on once continued.
  ::kill(0, SIGTSTP);
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::sigaction(SIGCONT, &previous_continue, nullptr);
  ::sigaction(SIGTSTP, &previous_stop, nullptr);
}

struct Program::State {
  State(Model& m, ProgramOptions o) : model(m), options(std::move(o)) {}

  void Write(std::string_view bytes);
  void Exec(const Cmd& cmd);
  void Handle(internal::Event& event);
  void FireTimers();
  void JoinWorkers();
  // Hands the terminal back as it was: bracketed paste off, the cursor shown and below the frame,
  // the original settings (once, until Retake).
  void Release();
  // Takes the terminal again after Release or a stop from outside: raw mode, the cursor hidden,
  // bracketed paste on, the window size read again and sent to the model; the next frame is
  // drawn whole where the cursor is.
  void Retake();
  // Releases the terminal, stops the process and takes the terminal back once continued.
  void Suspend();
  // The process was stopped and continued from outside: the screen may have moved on (the
  // shell's lines), so the frame is drawn anew where the cursor is.
  void Continue();
  Status Loop();

  Model& model;
  ProgramOptions options;
  internal::EventQueue queue;
  InlineRenderer renderer;
  std::multimap<internal::Clock::time_point, Msg> timers;
  std::vector<std::thread> workers;
  std::optional<RawMode> raw;
  int size_fd = -1;  // the terminal whose size is read, or -1
  bool suspend_on_ctrl_z = false;
  bool started = false;
  bool stopping = false;
  bool released = false;
  bool bracketed_paste = false;
  bool output_failed = false;
  std::optional<Error> failure;
};

void Program::State::Write(std::string_view bytes) {
  if (bytes.empty() || output_failed) return;
  if (options.output) {
    options.output(bytes);
    return;
  }
  if (Status written = WriteAll(STDOUT_FILENO, bytes); !written) {
    output_failed = true;
    if (!failure) failure = written.error();
    stopping = true;
  }
}

void Program::State::Exec(const Cmd& cmd) {
  switch (cmd.GetKind()) {
    case Cmd::Kind::kNone:
      return;
    case Cmd::Kind::kQuit:
      stopping = true;
      return;
    case Cmd::Kind::kBatch:
      for (const Cmd& child : cmd.Children()) Exec(child);
      return;
    case Cmd::Kind::kTick:
      timers.emplace(internal::Clock::now() + cmd.Delay(), cmd.TickMsg());
      return;
    case Cmd::Kind::kBackground:
      workers.emplace_back([work = cmd.Work(), this] {
        try {
          if (std::optional<Msg> msg = work()) queue.Push(std::move(*msg));
        } catch (const std::exception& e) {
          queue.Push(
              internal::StopEvent{Error(std::string("background command failed: ") + e.what())});
        } catch (...) {
          queue.Push(internal::StopEvent{Error("background command failed")});
        }
      });
      return;
  }
}

void Program::State::Handle(internal::Event& event) {
  if (auto* stop = std::get_if<internal::StopEvent>(&event)) {
    stopping = true;
    if (stop->error && !failure) failure = std::move(stop->error);
    return;
  }
  if (std::holds_alternative<internal::SuspendEvent>(event)) {
    Suspend();
    return;
  }
  if (std::holds_alternative<internal::ContinueEvent>(event)) {
    Continue();
    return;
  }
  const Msg& msg = std::get<Msg>(event);
  if (const auto* key = std::get_if<KeyMsg>(&msg);
      key != nullptr && suspend_on_ctrl_z && key->type == KeyType::kCtrlZ && !key->alt) {
    Suspend();
    return;
  }
  if (const auto* size = std::get_if<WindowSizeMsg>(&msg)) {
    renderer.SetSize(size->width, size->height);
  }
  Exec(model.Update(msg));
}

void Program::State::FireTimers() {
  const auto now = internal::Clock::now();
  while (!stopping && !timers.empty() && timers.begin()->first <= now) {
    const Msg msg = std::move(timers.begin()->second);
    timers.erase(timers.begin());
    Exec(model.Update(msg));
  }
}

void Program::State::Release() {
  if (released) return;
  released = true;
  if (bracketed_paste) Write(kPasteOff);
  Write(kShowCursor);
  Write(renderer.Finish());
  if (raw) raw->Suspend();
}

void Program::State::Retake() {
  if (raw) {
    if (Status resumed = raw->Resume(); !resumed) {
      if (!failure) failure = resumed.error();
      stopping = true;
      return;
    }
  }
  released = false;
  Write(kHideCursor);
  if (bracketed_paste) Write(kPasteOn);
  if (size_fd < 0) return;
  if (const std::optional<WindowSizeMsg> size = TerminalSize(size_fd)) {
    renderer.SetSize(size->width, size->height);
    Exec(model.Update(Msg(*size)));
  }
}

void Program::State::Suspend() {
  // The frame left on screen is the current one.
  Write(renderer.Render(model.View()));
  Release();
  if (options.suspend) {
    options.suspend();
  } else {
    StopProcess();
  }
  Retake();
}

void Program::State::Continue() {
  if (released) return;
  // Only forgets the frame: its bytes would add a line below a frame that may be gone.
  (void)renderer.Finish();
  Write("\r");
  Retake();
}

void Program::State::JoinWorkers() {
  for (std::thread& worker : workers) worker.join();
  workers.clear();
}

Status Program::State::Loop() {
  Exec(model.Init());
  Write(renderer.Render(model.View()));
  while (!stopping) {
    std::optional<internal::Clock::time_point> deadline;
    if (!timers.empty()) deadline = timers.begin()->first;
    std::optional<internal::Event> event = queue.Pop(deadline);
    // Everything already waiting is handled before the next frame is drawn.
    while (event && !stopping) {
      Handle(*event);
      event = queue.TryPop();
    }
    FireTimers();
    if (!stopping) Write(renderer.Render(model.View()));
  }
  queue.Close();
  Write(renderer.Render(model.View()));
  Release();
  if (failure) return Fail(*failure);
  return Ok();
}

Program::Program(Model& model, ProgramOptions options)
    : state_(std::make_unique<State>(model, std::move(options))) {}

Program::~Program() = default;

void Program::Send(Msg msg) { state_->queue.Push(std::move(msg)); }

void Program::Quit() { state_->queue.Push(internal::StopEvent{}); }

Status Program::Run() {
  State& s = *state_;
  if (s.started) return Fail("program already ran");
  s.started = true;
  // Declared first, so it runs last: background work finishes after the terminal is back.
  const ScopeExit join_workers([&s] {
    s.model.Stopped();
    s.JoinWorkers();
  });

  FdReader standard_input(STDIN_FILENO);
  ByteReader& reader = s.options.input ? *s.options.input : standard_input;
  const bool terminal_input = s.options.input == nullptr && IsTerminal(STDIN_FILENO);
  if (terminal_input) {
    Result<RawMode> enabled = RawMode::Enable(STDIN_FILENO);
    if (!enabled) return Fail(enabled.error());
    s.raw.emplace(std::move(*enabled));
  }
  // Raw mode turned ctrl+z into a key; the program stops itself as the terminal would have.
  s.suspend_on_ctrl_z = terminal_input || s.options.suspend;
  s.size_fd = s.options.output ? -1 : STDOUT_FILENO;
  s.Write(kHideCursor);
  s.bracketed_paste = terminal_input;
  if (s.bracketed_paste) s.Write(kPasteOn);
  const ScopeExit restore([&s] {
    s.queue.Close();
    s.Release();
    s.raw.reset();
  });

  if (s.size_fd >= 0) {
    if (const std::optional<WindowSizeMsg> size = TerminalSize(s.size_fd)) {
      s.renderer.SetSize(size->width, size->height);
      s.queue.Push(Msg(*size));
    }
  }
  internal::SignalWatcher signals(s.queue, s.size_fd);
  if (s.options.catch_signals) ORVIK_TRY(signals.Start());
  internal::InputPump input(reader, s.queue);
  ORVIK_TRY(input.Start());
  return s.Loop();
}

}  // namespace orvik::tui

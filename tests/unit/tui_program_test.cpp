#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tui/eof_reader.h"
#include "tui/program.h"
#include "tui/text_input.h"

namespace orvik::tui {
namespace {

using namespace std::chrono_literals;

// Hands out the scripted chunks one per read, then ends (or fails) the input.
class ScriptReader : public ByteReader {
 public:
  explicit ScriptReader(std::vector<std::string> chunks, std::optional<Error> end = ErrEof())
      : chunks_(std::move(chunks)), end_(std::move(end)) {}
  ReadResult Read(std::span<char> buffer) override {
    if (next_ == chunks_.size()) return {.error = end_};
    const std::string& chunk = chunks_[next_++];
    std::memcpy(buffer.data(), chunk.data(), chunk.size());
    return {.count = chunk.size()};
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
  std::optional<Error> end_;
};

// A pipe nobody writes to: the program waits for keys that never come.
class SilentInput {
 public:
  SilentInput() : fds_(OpenPipe()), reader_(fds_[0]) {}
  ~SilentInput() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  ByteReader& Reader() { return reader_; }

 private:
  static std::array<int, 2> OpenPipe() {
    std::array<int, 2> fds{};
    if (::pipe(fds.data()) != 0) throw std::runtime_error("pipe");
    return fds;
  }
  std::array<int, 2> fds_;
  FdReader reader_;
};

struct Done {};  // a custom message that ends the test model
struct Ping {
  int n = 0;
};

// A one-field form: Enter submits, ctrl+c aborts, the end of input quits; it records what it saw.
class FormModel : public Model {
 public:
  FormModel() {
    input.SetStyles({.cursor = [](const std::string& s) { return s; }});
    input.Focus();
  }
  Cmd Init() override { return init ? std::move(init) : TextInput::Blink(); }
  Cmd Update(const Msg& msg) override {
    ++updates;
    if (const auto* key = MsgAs<KeyMsg>(msg)) {
      keys.push_back(key->String());
      if (key->type == KeyType::kEnter) {
        submitted = true;
        return Quit();
      }
      if (key->String() == "ctrl+c") {
        aborted = true;
        return Quit();
      }
      if (key->runes == "!") throw std::runtime_error("model failed");
    }
    if (MsgAs<EofMsg>(msg)) {
      ++eofs;
      return Quit();
    }
    if (MsgAs<Done>(msg)) return Quit();
    if (const auto* ping = MsgAs<Ping>(msg)) {
      pings.push_back(ping->n);
      return pings.size() == quit_after_pings ? Quit() : Cmd();
    }
    return input.Update(msg);
  }
  std::string View() const override { return "Name\n" + input.View(); }

  TextInput input;
  Cmd init;
  bool submitted = false;
  bool aborted = false;
  int eofs = 0;
  int updates = 0;
  std::vector<std::string> keys;
  std::vector<int> pings;
  std::size_t quit_after_pings = 0;
};

struct Harness {
  ProgramOptions Options(ByteReader& reader) {
    return {.input = &reader,
            .output = [this](std::string_view bytes) { output.append(bytes); },
            .catch_signals = false};
  }
  std::string output;
};

TEST(ProgramTest, KeysEditTheModelAndEnterQuitsLeavingTheLastView) {
  FormModel model;
  ScriptReader reader({"ac", "\x1b[D", "b\r", "ignored after quit"});
  Harness h;
  Program program(model, h.Options(reader));
  ASSERT_TRUE(program.Run());
  EXPECT_TRUE(model.submitted);
  EXPECT_EQ(model.input.Value(), "abc");
  EXPECT_TRUE(h.output.starts_with("\x1b[?25lName\r\n> "));
  EXPECT_TRUE(h.output.ends_with("\x1b[?25h\r\n")) << h.output;
}

TEST(ProgramTest, EndOfInputStopsTheProgramAfterItsKeys) {
  FormModel model;
  ScriptReader reader({"x", "y"});
  Harness h;
  Program program(model, h.Options(reader));
  ASSERT_TRUE(program.Run());
  EXPECT_EQ(model.input.Value(), "xy");
  EXPECT_FALSE(model.submitted);
  EXPECT_EQ(model.eofs, 0);
}

TEST(ProgramTest, EofTrackingReaderSendsEofMsgOnce) {
  FormModel model;
  ScriptReader script({"hi"});
  EofTrackingReader reader(script);
  Harness h;
  Program program(model, h.Options(reader));
  reader.SetProgram(&program);
  EXPECT_FALSE(reader.WasEOF());
  ASSERT_TRUE(program.Run());
  EXPECT_TRUE(reader.WasEOF());
  EXPECT_EQ(model.eofs, 1);
  EXPECT_EQ(model.input.Value(), "hi");
  // Later reads pass the error through without another message.
  char byte = 0;
  EXPECT_TRUE(reader.Read(std::span<char>(&byte, 1)).error->Is(ErrEof()));
}

TEST(ProgramTest, EofTrackingReaderPassesReadsThroughUnchanged) {
  ScriptReader script({"ab"}, Error("boom"));
  EofTrackingReader reader(script);
  char buffer[8] = {};
  const ReadResult first = reader.Read(buffer);
  EXPECT_EQ(first.count, 2u);
  EXPECT_FALSE(first.error);
  EXPECT_FALSE(reader.WasEOF());
  const ReadResult failed = reader.Read(buffer);
  EXPECT_EQ(failed.error->Text(), "boom");
  EXPECT_TRUE(reader.WasEOF()) << "any error counts as the end";
}

TEST(ProgramTest, ReadFailureEndsRunWithTheError) {
  FormModel model;
  ScriptReader reader({"a"}, Error::FromErrno(EIO));
  Harness h;
  Program program(model, h.Options(reader));
  const Status status = program.Run();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "failed to read input: input/output error");
  EXPECT_EQ(model.input.Value(), "a");
}

TEST(ProgramTest, BackgroundWorkAndTimersDeliverMessages) {
  FormModel model;
  std::atomic<bool> worked = false;
  model.init = Batch({Background([&worked]() -> std::optional<Msg> {
                        std::this_thread::sleep_for(20ms);
                        worked = true;
                        return MakeMsg(Ping{1});
                      }),
                      Background([]() -> std::optional<Msg> { return std::nullopt; }),
                      Tick(1ms, MakeMsg(Ping{2}))});
  model.quit_after_pings = 2;
  SilentInput input;
  Harness h;
  Program program(model, h.Options(input.Reader()));
  ASSERT_TRUE(program.Run());
  EXPECT_TRUE(worked);
  std::ranges::sort(model.pings);
  EXPECT_EQ(model.pings, (std::vector<int>{1, 2}));
}

TEST(ProgramTest, RunWaitsForBackgroundWorkStillRunningAtQuit) {
  FormModel model;
  std::atomic<bool> finished = false;
  model.init = Batch({Background([&finished]() -> std::optional<Msg> {
                        std::this_thread::sleep_for(50ms);
                        finished = true;
                        return MakeMsg(Ping{1});
                      }),
                      Quit()});
  SilentInput input;
  Harness h;
  Program program(model, h.Options(input.Reader()));
  ASSERT_TRUE(program.Run());
  EXPECT_TRUE(finished);
  EXPECT_TRUE(model.pings.empty()) << "no message reaches the model after quit";
}

// Work that would run on after the end is told to stop: Stopped comes after the terminal is
// back and before Run waits for the work (were it later, this test would never end).
TEST(ProgramTest, StoppedLetsTheModelCutBackgroundWorkShort) {
  struct StoppingModel : FormModel {
    void Stopped() override {
      output_at_stop = *output;
      cancelled = true;
    }
    std::atomic<bool> cancelled = false;
    const std::string* output = nullptr;
    std::string output_at_stop;
  };
  StoppingModel model;
  model.init = Batch({Background([&model]() -> std::optional<Msg> {
                        while (!model.cancelled) std::this_thread::sleep_for(1ms);
                        return std::nullopt;
                      }),
                      Quit()});
  SilentInput input;
  Harness h;
  model.output = &h.output;
  Program program(model, h.Options(input.Reader()));
  ASSERT_TRUE(program.Run());
  EXPECT_TRUE(model.output_at_stop.ends_with("\x1b[?25h\r\n")) << model.output_at_stop;
}

TEST(ProgramTest, FailingBackgroundWorkEndsRunWithAnError) {
  FormModel model;
  model.init =
      Background([]() -> std::optional<Msg> { throw std::runtime_error("docker vanished"); });
  SilentInput input;
  Harness h;
  Program program(model, h.Options(input.Reader()));
  const Status status = program.Run();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "background command failed: docker vanished");
}

TEST(ProgramTest, SendAndQuitFromAnotherThread) {
  FormModel model;
  SilentInput input;
  Harness h;
  Program program(model, h.Options(input.Reader()));
  std::thread sender([&program] {
    program.Send(MakeMsg(Ping{7}));
    program.Send(RuneKey("z"));
    program.Quit();
  });
  ASSERT_TRUE(program.Run());
  sender.join();
  EXPECT_EQ(model.pings, std::vector<int>{7});
  EXPECT_EQ(model.input.Value(), "z");
  program.Send(MakeMsg(Ping{8}));  // dropped: the program has stopped
  EXPECT_FALSE(program.Run());
}

TEST(ProgramTest, ModelExceptionPropagatesAfterRestoringTheScreen) {
  FormModel model;
  ScriptReader reader({"a!"});
  Harness h;
  Program program(model, h.Options(reader));
  EXPECT_THROW((void)program.Run(), std::runtime_error);
  EXPECT_TRUE(h.output.ends_with("\x1b[?25h\r\n")) << h.output;
}

TEST(ProgramTest, TerminationSignalStopsRunAndRestoresTheHandler) {
  FormModel model;
  model.init = Background([]() -> std::optional<Msg> {
    std::raise(SIGTERM);
    return std::nullopt;
  });
  SilentInput input;
  Harness h;
  ProgramOptions options = h.Options(input.Reader());
  options.catch_signals = true;
  Program program(model, std::move(options));
  const Status status = program.Run();
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Is(ErrInterrupted()));
  EXPECT_EQ(status.error().Text(), "program interrupted by signal: terminated");
  struct sigaction current = {};
  ::sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

// ctrl+z is the program's (through the suspend seam) or, without one and without a terminal, a
// key for the model.
TEST(ProgramTest, CtrlZSuspendsWithTheSeamAndIsAKeyOtherwise) {
  for (const bool seam : {true, false}) {
    SCOPED_TRACE(seam ? "suspend seam" : "no seam, input not a terminal");
    FormModel model;
    ScriptReader reader({"ab", "\x1a", "c\r"});
    Harness h;
    ProgramOptions options = h.Options(reader);
    std::string at_stop;
    int stops = 0;
    if (seam) {
      options.suspend = [&] {
        ++stops;
        at_stop = h.output;
        h.output += "<stopped>";
      };
    }
    Program program(model, std::move(options));
    ASSERT_TRUE(program.Run());
    EXPECT_EQ(model.input.Value(), "abc");
    EXPECT_TRUE(model.submitted);
    const bool model_saw_ctrl_z = std::ranges::count(model.keys, "ctrl+z") == 1;
    EXPECT_EQ(model_saw_ctrl_z, !seam);
    EXPECT_EQ(stops, seam ? 1 : 0);
    if (!seam) continue;
    // Released as at the end, with the current view left on screen: cursor shown, below it.
    EXPECT_TRUE(at_stop.ends_with("> ab \x1b[?25h\r\n")) << at_stop;
    // Taken back: cursor hidden, and the whole view drawn where the cursor is, no motion up
    // into the shell's lines.
    const std::string after = h.output.substr(h.output.find("<stopped>") + 9);
    EXPECT_TRUE(after.starts_with("\x1b[?25lName\r\n> ab")) << after;
    EXPECT_TRUE(after.ends_with("\x1b[?25h\r\n")) << after;
  }
}

// SIGCONT from outside draws the view anew where the cursor is; SIGTSTP from outside suspends
// like ctrl+z; both handlers are given back after Run.
TEST(ProgramTest, ContinueAndStopSignalsFromOutside) {
  FormModel model;
  model.init = Background([]() -> std::optional<Msg> {
    std::raise(SIGCONT);
    std::raise(SIGTSTP);
    return std::nullopt;
  });
  SilentInput input;
  Harness h;
  ProgramOptions options = h.Options(input.Reader());
  options.catch_signals = true;
  Program* self = nullptr;
  int stops = 0;
  options.suspend = [&] {
    ++stops;
    h.output += "<stopped>";
    self->Quit();
  };
  Program program(model, std::move(options));
  self = &program;
  ASSERT_TRUE(program.Run());
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(model.keys.empty());
  const std::string frame = "Name\r\n>  ";  // the cursor cell is a space
  EXPECT_EQ(h.output, "\x1b[?25l" + frame + "\r\x1b[?25l" + frame + "\x1b[?25h\r\n<stopped>" +
                          "\x1b[?25l" + frame + "\x1b[?25h\r\n");
  for (const int signo : {SIGTSTP, SIGCONT}) {
    struct sigaction current = {};
    ::sigaction(signo, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << signo;
  }
}

// The real stop: a child in a process group of its own stops with SIGTSTP, goes on when
// continued, and finds its own SIGTSTP handler in place again.
TEST(ProgramTest, StopProcessStopsTheGroupUntilContinued) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setpgid(0, 0);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTSTP, &ignore, nullptr);
    StopProcess();
    struct sigaction after = {};
    ::sigaction(SIGTSTP, nullptr, &after);
    ::_exit(after.sa_handler == SIG_IGN ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  ::kill(child, SIGCONT);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the previous SIGTSTP handler is back";
}

TEST(MessageTest, CustomMessagesAndCommands) {
  const Msg custom = MakeMsg(Ping{3});
  ASSERT_NE(MsgAs<Ping>(custom), nullptr);
  EXPECT_EQ(MsgAs<Ping>(custom)->n, 3);
  EXPECT_EQ(MsgAs<Done>(custom), nullptr);
  EXPECT_EQ(MsgAs<KeyMsg>(custom), nullptr);
  EXPECT_NE(MsgAs<EofMsg>(MakeMsg(EofMsg{})), nullptr);

  EXPECT_FALSE(Cmd());
  EXPECT_FALSE(Batch({Cmd(), Cmd()}));
  EXPECT_EQ(Batch({Cmd(), Quit()}).GetKind(), Cmd::Kind::kQuit);
  const Cmd nested = Batch({Tick(1ms, EofMsg{}), Batch({TextInput::Blink(), Quit()})});
  EXPECT_EQ(nested.GetKind(), Cmd::Kind::kBatch);
  EXPECT_TRUE(nested.IsQuit());
  EXPECT_FALSE(TextInput::Blink().IsQuit());
}

}  // namespace
}  // namespace orvik::tui

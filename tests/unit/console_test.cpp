// The console: how answers are read and classified, the same through the fake and through the
// process's standard input, and hidden input on a real terminal.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_console.h"

namespace orvik {
namespace {

using fakes::FakeConsole;

TEST(ConsoleTest, YesNoAnswerIsTrimmedAndLowerCased) {
  struct Case {
    std::string input;
    Answer answer;
  };
  const std::vector<Case> cases = {
      {"", Answer::kNoInput},  {"y", Answer::kYes},       {" YES \n", Answer::kYes},
      {"yep\n", Answer::kYes}, {"n\n", Answer::kNo},      {"\n", Answer::kNo},
      {"ok y\n", Answer::kNo}, {"\tY\r\n", Answer::kYes}, {"  Yes please\n", Answer::kYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    FakeConsole console(c.input);
    EXPECT_EQ(console.AskYesNo("Go on? (y/n): "), c.answer);
    EXPECT_EQ(console.Output(), "Go on? (y/n): ");
  }
}

TEST(ConsoleTest, AnAnswerStopsAtItsLineEndOrAfter128Bytes) {
  FakeConsole console(std::string(128, ' ') + "y\nn\nrest");
  EXPECT_EQ(console.AskYesNo("?"), Answer::kNo);
  // What was not read is left for whoever reads next.
  EXPECT_EQ(console.AskYesNo("?"), Answer::kYes);
  EXPECT_EQ(console.AskYesNo("?"), Answer::kNo);
  EXPECT_EQ(console.Unread(), "rest");
}

TEST(ConsoleTest, LinePromptsAndWarnings) {
  FakeConsole console("  9000 \nlast");
  InputLine line = console.PromptLine("Port: ");
  EXPECT_EQ(line.text, "  9000 ");
  EXPECT_TRUE(line.ended);
  line = console.PromptLine("Again: ", Echo::kHide);
  EXPECT_EQ(line.text, "last");
  EXPECT_FALSE(line.ended);
  line = console.PromptLine("More: ");
  EXPECT_EQ(line.text, "");
  EXPECT_FALSE(line.ended);
  EXPECT_EQ(console.Output(), "Port: Again: More: ");
  EXPECT_EQ(console.HiddenReads(), 1);

  console.Warn("failed to save GitHub token: disk full");
  EXPECT_EQ(console.Errors(), "Warning: failed to save GitHub token: disk full\n");
}

// The process's console with `fd` as standard input and its output captured, for one test.
class StandardConsoleTest : public ::testing::Test {
 protected:
  void UseAsInput(int fd) {
    saved_in_ = ::dup(STDIN_FILENO);
    ASSERT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
    ::close(fd);
    saved_out_ = std::cout.rdbuf(out_.rdbuf());
  }
  void TearDown() override {
    if (saved_out_ != nullptr) std::cout.rdbuf(saved_out_);
    if (saved_in_ >= 0) {
      ::dup2(saved_in_, STDIN_FILENO);
      ::close(saved_in_);
    }
  }

  std::ostringstream out_;
  std::streambuf* saved_out_ = nullptr;
  int saved_in_ = -1;
};

// A line prompt reads ahead of its line; the answer after it must not be skipped, and a long
// answer is read 128 bytes at a time.
TEST_F(StandardConsoleTest, PromptsShareOneReaderOfStandardInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string script = "Acme\ny\n" + std::string(130, ' ') + "y\nlast";
  ASSERT_EQ(::write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::close(fds[1]);
  UseAsInput(fds[0]);
  Console& console = StandardConsole();
  EXPECT_FALSE(console.IsTerminal(ConsoleStream::kInput));
  const InputLine line = console.PromptLine("Company: ");
  EXPECT_EQ(line.text, "Acme");
  EXPECT_TRUE(line.ended);
  EXPECT_EQ(console.AskYesNo("Sure? "), Answer::kYes);
  EXPECT_EQ(console.AskYesNo("Long? "), Answer::kNo);
  EXPECT_EQ(console.AskYesNo("Rest? "), Answer::kYes);  // the long line's last bytes
  const InputLine last = console.PromptLine("Last: ");
  EXPECT_EQ(last.text, "last");
  EXPECT_FALSE(last.ended);
  EXPECT_EQ(console.AskYesNo("After the end? "), Answer::kNoInput);
  EXPECT_EQ(out_.str(), "Company: Sure? Long? Rest? Last: After the end? ");
}

// On a terminal, hidden input is not echoed (only its line end is), and echo is back afterwards.
TEST_F(StandardConsoleTest, HiddenInputOnATerminal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int terminal = ::dup(slave);
  UseAsInput(slave);
  // Typed only once echo is off: the terminal echoes input as it arrives.
  std::thread typist([&] {
    termios now;
    for (int tries = 0;
         tries < 400 && ::tcgetattr(terminal, &now) == 0 && (now.c_lflag & ECHO) != 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    (void)!::write(master, "s3cret\n", 7);
  });
  const InputLine line = StandardConsole().PromptLine("Password: ", Echo::kHide);
  typist.join();
  EXPECT_EQ(line.text, "s3cret");
  termios after;
  ASSERT_EQ(::tcgetattr(terminal, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  char echoed[64] = {};
  const ssize_t n = ::read(master, echoed, sizeof echoed - 1);
  EXPECT_EQ(std::string(echoed, n > 0 ? static_cast<std::size_t>(n) : 0), "\r\n");
  ::close(terminal);
  ::close(master);
}

}  // namespace
}  // namespace orvik

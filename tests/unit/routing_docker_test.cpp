#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "routing/attach.h"
#include "routing/docker.h"
#include "support/fake_runner.h"

namespace orvik::routing {
namespace {

using Words = std::vector<std::string>;

TEST(DockerBuildersTest, BuildTheCommandLineFromTheirInputsOnly) {
  struct Case {
    const char* name;
    Command got;
    Words want;
  } cases[] = {
      {"docker", DockerCommand("", {"info"}), {"info"}},
      {"compose", ComposeCommand("/p", {"up", "-d"}), {"compose", "up", "-d"}},
      {"backend without a terminal",
       BackendExec("/p", {"rm", "-f", "x"}),
       {"compose", "exec", "-T", "backend", "rm", "-f", "x"}},
      {"terminal",
       ComposeExec("/p", {.terminal = Terminal::kAllocated}, {"bash"}),
       {"compose", "exec", "backend", "bash"}},
      {"user",
       ComposeExec("/p", {.user = "root"}, {"chmod", "600", "f"}),
       {"compose", "exec", "-T", "-u", "root", "backend", "chmod", "600", "f"}},
      {"forwarded variables",
       ComposeExec("/p", {.env_names = {"A", "B"}}, {"env"}),
       {"compose", "exec", "-T", "-e", "A", "-e", "B", "backend", "env"}},
      {"another service",
       ComposeExec("/p", {.service = "db"}, {}),
       {"compose", "exec", "-T", "db"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.program, "docker") << c.name;
    EXPECT_EQ(c.got.args, c.want) << c.name;
    // Streams are the caller's to wire; nothing else is set.
    Command bare{.program = "docker", .args = c.want, .dir = c.got.dir};
    EXPECT_EQ(c.got, bare) << c.name;
  }
  EXPECT_EQ(DockerCommand("", {"info"}).dir, "");
  EXPECT_EQ(BackendExec("/srv/shop", {}).dir, "/srv/shop");
}

// The console as one text: our buffered lines reach it only when flushed, the child's output
// is appended by the runner when it runs.
class ConsoleBuffer : public std::stringbuf {
 public:
  explicit ConsoleBuffer(std::string& console) : console_(console) {}
  int sync() override {
    console_ += str();
    str("");
    return 0;
  }

 private:
  std::string& console_;
};

TEST(RunAttachedTest, WiresTheStreamsTheModeSaysAfterOurOwnLines) {
  struct Case {
    Attach mode;
    Stream in, out, err;
  } cases[] = {
      {Attach::kOutput, Stream::kNull, Stream::kInherit, Stream::kInherit},
      {Attach::kInteractive, Stream::kInherit, Stream::kInherit, Stream::kInherit},
      {Attach::kQuiet, Stream::kNull, Stream::kNull, Stream::kNull},
  };
  for (const auto& c : cases) {
    std::string console;
    ConsoleBuffer out_buffer(console), err_buffer(console);
    std::ostream out(&out_buffer), err(&err_buffer);
    fakes::FakeRunner runner;
    runner.RespondIf([](const Command&) { return true; },
                     fakes::FakeRunner::Effect([&](const Command&) { console += "<child>"; }));
    // A command that arrives wired otherwise is rewired completely in the quiet mode.
    Command command = BackendExec("/p", {"ls"});
    command.out = Stream::kCapture;
    out << "ours\n";
    err << "warning\n";
    ASSERT_TRUE(RunAttached(runner, command, c.mode, out, err));
    EXPECT_EQ(console, "ours\nwarning\n<child>") << static_cast<int>(c.mode);
    ASSERT_EQ(runner.Commands().size(), 1u);
    EXPECT_EQ(runner.Commands()[0].in, c.in) << static_cast<int>(c.mode);
    EXPECT_EQ(runner.Commands()[0].out, c.out) << static_cast<int>(c.mode);
    EXPECT_EQ(runner.Commands()[0].err, c.err) << static_cast<int>(c.mode);
    EXPECT_EQ(runner.Commands()[0].args, BackendExec("/p", {"ls"}).args);
  }
}

}  // namespace
}  // namespace orvik::routing

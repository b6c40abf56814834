/*
 * Checks the version banner in its one-line plain form and its framed terminal form. Most tests
 * call RenderVersionBanner directly with a chosen form and colour profile, and compare the text
 * with a constant, a golden file or expected escape sequences. The last test runs PrintVersion in
 * a forked child, once on a pipe and once on a pseudo-terminal, and reads back what arrived to see
 * which form was picked.
 */
#include "cli/banner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/golden.h"
#include "tui/width.h"

namespace orvik::cli {
namespace {

using tui::ColorProfile;

const std::string kPlain =
    "Version \"1.3.1\", Maintainer: \"Corvane Technology\", Copyright: \"© 2026 Corvane "
    "Technology\"\n";

// Runs PrintVersion in a child whose standard output is `fd`, with NO_COLOR set.
void PrintVersionInChild(int fd) {
  // The fork keeps the changed standard output and NO_COLOR out of the test process.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(fd, STDOUT_FILENO);
    setenv("NO_COLOR", "1", 1);
    PrintVersion();
    // _exit skips the exit handlers and stdio buffers inherited from the test process. Nothing is
    // flushed here, so PrintVersion must have written out its text before it returns.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Reads until end of file or an error, so the caller must first close its own copy of the writing
// end or the read never finishes.
std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;  // a pseudo-terminal reports EIO once the child is gone
    out.append(buffer, static_cast<size_t>(n));
  }
}

TEST(BannerTest, PlainFormIsOneLine) {
  // The true-colour profile is passed on purpose: the plain form must carry no escape sequences
  // even then.
  EXPECT_EQ(RenderVersionBanner(false, ColorProfile::kTrueColor), kPlain);
}

TEST(BannerTest, TerminalFormMatchesGolden) {
  std::string banner = RenderVersionBanner(true, ColorProfile::kNone);
  support::ExpectGolden("banner/terminal.txt", banner);

  // Top border, the frame's empty margin line, then the empty line before the logo.
  auto line = [&](size_t n) {
    size_t begin = 0;
    // Each round moves begin just past the next newline, so line(0) starts at 0 and line(2) after
    // the second newline.
    for (size_t i = 0; i < n; ++i) begin = banner.find('\n', begin) + 1;
    return banner.substr(begin, banner.find('\n', begin) - begin);
  };
  const int width = tui::DisplayWidth(line(0));
  EXPECT_TRUE(line(0).starts_with("╭─") && line(0).ends_with("─╮"));
  // The width is in columns, not bytes, as a border character takes several bytes but one column.
  // Two columns go to the side borders and the rest are one-byte spaces.
  const std::string empty = "│" + std::string(static_cast<size_t>(width - 2), ' ') + "│";
  EXPECT_EQ(line(1), empty);
  EXPECT_EQ(line(2), empty);
  EXPECT_NE(line(3), empty);
}

TEST(BannerTest, TerminalFormColours) {
  std::string banner = RenderVersionBanner(true, ColorProfile::kTrueColor);
  // Colours may add escape sequences only; text and layout must match the uncoloured form.
  EXPECT_EQ(tui::StripAnsi(banner), RenderVersionBanner(true, ColorProfile::kNone));
  EXPECT_TRUE(banner.starts_with("\x1b[38;2;255;111;0m╭─"));
  EXPECT_NE(banner.find("  \x1b[1;38;2;255;111;0m  ____ "), std::string::npos);  // logo
  EXPECT_NE(banner.find("    \x1b[38;2;120;144;156mSlogan\x1b[0m: "
                        "\x1b[1;38;2;0;229;255mERPNext environments in one command\x1b[0m"),
            std::string::npos);
  EXPECT_NE(banner.find("\x1b[38;2;120;144;156mWebsite\x1b[0m:    "
                        "\x1b[38;2;255;255;255mhttps://corvane.dev/orvik\x1b[0m"),
            std::string::npos);
  EXPECT_NE(banner.find("\x1b[38;2;120;144;156mVersion\x1b[0m:     "
                        "\x1b[1;38;2;0;229;255m1.3.1\x1b[0m"),
            std::string::npos);
}

TEST(BannerTest, PrintVersionPicksTheFormFromStandardOutput) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  PrintVersionInChild(pipe_fds[1]);
  // While this copy is open, ReadAll would wait forever for the end of the pipe.
  close(pipe_fds[1]);
  EXPECT_EQ(ReadAll(pipe_fds[0]), kPlain);
  close(pipe_fds[0]);

  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  PrintVersionInChild(slave);  // the banner fits in the terminal's buffer, so no reader is needed
  close(slave);
  std::string out = ReadAll(master);
  close(master);
  std::erase(out, '\r');  // the terminal turns "\n" into "\r\n"
  EXPECT_EQ(out, RenderVersionBanner(true, ColorProfile::kNone));
}

}  // namespace
}  // namespace orvik::cli

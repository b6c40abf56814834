/*
 * Asks questions on a console and reads the replies, hiding what is typed when asked to. Hiding
 * lasts as long as an EchoOff object lives, and the signal handler shares its state through
 * file-wide variables, so only one such object may be active at a time.
 */
#include "project/prompt.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <memory>

#include "platform/text.h"

namespace orvik::project {
namespace {

// While a password is typed the terminal does not echo; a signal that ends the process in the
// middle must not leave the user's shell without echo, so the handlers put it back first.
constexpr std::array<int, 3> kRestoreSignals = {SIGINT, SIGTERM, SIGHUP};
termios g_saved_termios;
volatile sig_atomic_t g_echo_fd = -1;
// Entry i belongs to signal i of kRestoreSignals.
std::array<struct sigaction, 3> g_previous_actions;

// The signal is blocked while its handler runs, so the raise stays pending until the return. By
// then the previous action is back in place and receives it.
void RestoreEchoAndReraise(int signal_number) {
  if (g_echo_fd >= 0) ::tcsetattr(g_echo_fd, TCSANOW, &g_saved_termios);
  for (std::size_t i = 0; i < kRestoreSignals.size(); ++i) {
    if (kRestoreSignals[i] == signal_number) {
      ::sigaction(signal_number, &g_previous_actions[i], nullptr);
    }
  }
  ::raise(signal_number);
}

class EchoOff {
 public:
  explicit EchoOff(int fd) {
    termios settings;
    if (fd < 0 || !::isatty(fd) || ::tcgetattr(fd, &settings) != 0) return;
    // The order matters: settings and descriptor are stored before the handlers go in, and the
    // handlers before echo goes off, so a signal in between finds what it has to restore.
    g_saved_termios = settings;
    g_echo_fd = fd;
    struct sigaction action = {};
    action.sa_handler = RestoreEchoAndReraise;
    ::sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kRestoreSignals.size(); ++i) {
      ::sigaction(kRestoreSignals[i], &action, &g_previous_actions[i]);
    }
    // ECHONL keeps the line end visible, so the next output starts on a new line.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    settings.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSANOW, &settings);
    active_ = true;
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(g_echo_fd, TCSANOW, &g_saved_termios);
    for (std::size_t i = 0; i < kRestoreSignals.size(); ++i) {
      ::sigaction(kRestoreSignals[i], &g_previous_actions[i], nullptr);
    }
    g_echo_fd = -1;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
};

}  // namespace

std::string PromptLine(std::string_view label, std::string_view default_value, NewConsole& console,
                       Echo echo) {
  if (default_value.empty()) {
    console.out << label;
  } else {
    console.out << label << " [" << default_value << "]: ";
  }
  console.out.flush();
  std::string line;
  bool complete = false;
  {
    // This scope ends right after the read, so echo and the earlier handlers are back before the
    // reply is looked at.
    std::unique_ptr<EchoOff> echo_off;
    if (echo == Echo::kHide) echo_off = std::make_unique<EchoOff>(console.in_fd);
    // Text cut off by the end of input, with no line end, does not count as a reply and gives the
    // default.
    complete = static_cast<bool>(std::getline(console.in, line)) && !console.in.eof();
  }
  const std::string trimmed = text::TrimSpace(line);
  if (!complete || trimmed.empty()) return std::string(default_value);
  return trimmed;
}

bool ReadYes(NewConsole& console) {
  std::string answer;
  char c = 0;
  // Reading single characters leaves whatever follows the line end in the stream for later reads.
  while (answer.size() < kAnswerLimit && console.in.get(c)) {
    answer.push_back(c);
    if (c == '\n') break;
  }
  return text::AsciiLower(text::TrimSpace(answer)).starts_with('y');
}

}  // namespace orvik::project

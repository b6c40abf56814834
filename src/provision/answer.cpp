// Console seams of provisioning: the yes/no answer and the options of a real run.
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "config/text.h"
#include "platform/fs.h"
#include "provision/provision.h"

namespace orvik::provision {
namespace {

constexpr size_t kAnswerBytes = 128;

// One read(2) on standard input: a terminal gives one line, a pipe what is there so far.
std::string ReadStandardInput() {
  char buf[kAnswerBytes];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
}

std::string ReadStream(std::istream& in) {
  char buf[kAnswerBytes];
  std::streamsize n = in.readsome(buf, sizeof buf);
  if (n == 0 && in.good() && in.peek() != std::istream::traits_type::eof()) {
    n = in.readsome(buf, sizeof buf);
  }
  return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

}  // namespace

Answer AskYesNo(std::ostream& out, std::istream& in, std::string_view question) {
  out << question;
  out.flush();
  std::string raw = in.rdbuf() == std::cin.rdbuf() ? ReadStandardInput() : ReadStream(in);
  if (raw.empty()) return Answer::kNoInput;
  std::string answer = text::AsciiLower(text::TrimSpace(raw));
  return answer.starts_with("y") ? Answer::kYes : Answer::kNo;
}

Options ConsoleOptions(const std::ostream& out) {
  return Options{.pause = SleepPause,
                 .live_progress = out.rdbuf() == std::cout.rdbuf() && ::isatty(STDOUT_FILENO)};
}

bool HasLocalSitesDir(const std::string& project_dir) {
  return fs::IsDir(fs::Join(project_dir, "sites"));
}

}  // namespace orvik::provision

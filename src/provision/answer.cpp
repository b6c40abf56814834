// Console seams of provisioning: the yes/no answer and the options of a real run.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>

#include "platform/fs.h"
#include "platform/text.h"
#include "provision/provision.h"

namespace orvik::provision {
namespace {

constexpr size_t kAnswerBytes = 128;

std::string ReadStream(std::istream& in) {
  char buf[kAnswerBytes];
  std::streamsize n = in.readsome(buf, sizeof buf);
  if (n == 0 && in.good() && in.peek() != std::istream::traits_type::eof()) {
    n = in.readsome(buf, sizeof buf);
  }
  return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

// One read(2) on standard input: a terminal gives one line, a pipe what is there so far. Bytes
// that an earlier line prompt already pulled into a buffer (std::cin's own, or stdio's, which
// std::cin shares by default) come first, so a scripted answer is not skipped.
std::string ReadStandardInput() {
  char buf[kAnswerBytes];
  if (std::cin.rdbuf()->in_avail() > 0) return ReadStream(std::cin);
  // glibc keeps the read-ahead window of a FILE in these public fields.
  if (auto pending = stdin->_IO_read_end - stdin->_IO_read_ptr; pending > 0) {
    size_t n =
        std::fread(buf, 1, std::min<size_t>(static_cast<size_t>(pending), sizeof buf), stdin);
    return std::string(buf, n);
  }
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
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

}  // namespace orvik::provision

#include "tui/input_pump.h"

#include <poll.h>

#include <array>
#include <cerrno>

namespace orvik::tui::internal {

namespace {
// How long an incomplete escape sequence may wait for its next byte before it counts as typed
// keys (a lone Escape press sends nothing after it).
constexpr int kEscapeTimeoutMs = 50;
}  // namespace

Status InputPump::Start() {
  ORVIK_TRY(wake_.Open());
  thread_ = std::thread([this] { Loop(); });
  return Ok();
}

void InputPump::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  wake_.Notify();
  thread_.join();
}

void InputPump::Post(std::vector<Msg> msgs) {
  for (Msg& msg : msgs) queue_.Push(std::move(msg));
}

bool InputPump::WaitReadable(KeyDecoder& decoder) {
  const int fd = reader_.PollFd();
  if (fd < 0) return !stop_;
  for (;;) {
    std::array<pollfd, 2> fds = {pollfd{.fd = fd, .events = POLLIN},
                                 pollfd{.fd = wake_.ReadFd(), .events = POLLIN}};
    const int ready = ::poll(fds.data(), fds.size(), decoder.Pending() ? kEscapeTimeoutMs : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (stop_ || fds[1].revents != 0) return false;
    if (ready == 0) {
      Post(decoder.Flush());
      continue;
    }
    // Readable, hung up or failed: Read reports which.
    return true;
  }
}

void InputPump::Loop() {
  KeyDecoder decoder;
  std::array<char, 4096> buffer{};
  while (WaitReadable(decoder)) {
    const ReadResult result = reader_.Read(buffer);
    Post(decoder.Feed(std::string_view(buffer.data(), result.count)));
    // Without a descriptor there is no way to wait briefly for the rest of a sequence, so each
    // read stands on its own.
    if (reader_.PollFd() < 0) Post(decoder.Flush());
    if (result.error) {
      Post(decoder.Finish());
      if (result.error->Is(ErrEof())) {
        queue_.Push(StopEvent{});
      } else {
        queue_.Push(StopEvent{result.error->Wrap("failed to read input")});
      }
      return;
    }
  }
}

}  // namespace orvik::tui::internal

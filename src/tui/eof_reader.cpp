/*
 * Passes reads through; the atomic exchange lets only the first failing one send EofMsg.
 */
#include "tui/eof_reader.h"

namespace orvik::tui {

ReadResult EofTrackingReader::Read(std::span<char> buffer) {
  ReadResult result = r_.Read(buffer);
  if (result.error && !was_eof_.exchange(true)) {
    if (Program* p = p_.load()) p->Send(EofMsg{});
  }
  return result;
}

}  // namespace orvik::tui

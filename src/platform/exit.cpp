#include "platform/exit.h"

#include <string>
#include <vector>

namespace orvik {

namespace {

// One sentinel per status, so the status travels with the identity that main recognises.
const std::vector<Error>& ExitSentinels() {
  static const std::vector<Error> sentinels = [] {
    std::vector<Error> all;
    all.reserve(256);
    for (int code = 0; code < 256; ++code) {
      all.push_back(Error::Sentinel("exit requested with status " + std::to_string(code)));
    }
    return all;
  }();
  return sentinels;
}

}  // namespace

Error ExitRequest(int code) { return ExitSentinels()[static_cast<std::size_t>(code & 0xff)]; }

std::optional<int> RequestedExit(const Error& error) {
  const auto& sentinels = ExitSentinels();
  for (std::size_t code = 0; code < sentinels.size(); ++code) {
    if (error.Is(sentinels[code])) return static_cast<int>(code);
  }
  return std::nullopt;
}

}  // namespace orvik

/*
 * Masks given texts in a byte stream that comes in arbitrary pieces. Feed joins each piece to the
 * tail held from the call before, so pieces must be fed in stream order, and a Flush after the
 * last one releases what is still held.
 */
#include "platform/redactor.h"

#include <algorithm>
#include <utility>

namespace orvik {

StreamRedactor::StreamRedactor(std::vector<std::string> secrets, std::string mask)
    : mask_(std::move(mask)) {
  for (std::string& secret : secrets) {
    // An empty text would match everywhere without removing anything, so the loop in Feed would
    // not end.
    if (!secret.empty()) secrets_.push_back(std::move(secret));
  }
  // The longest first, so a secret that contains another is masked whole.
  std::sort(secrets_.begin(), secrets_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string StreamRedactor::Feed(std::string_view piece) {
  if (secrets_.empty()) return std::string(piece);
  std::string text = std::move(held_);
  held_.clear();
  text.append(piece);
  std::string out;
  out.reserve(text.size());
  std::string_view rest = text;
  while (!rest.empty()) {
    bool masked = false;
    bool could_start = false;
    for (const std::string& secret : secrets_) {
      if (rest.starts_with(secret)) {
        out += mask_;
        rest.remove_prefix(secret.size());
        masked = true;
        break;
      }
      if (rest.size() < secret.size() && std::string_view(secret).starts_with(rest)) {
        could_start = true;
      }
    }
    if (masked) continue;
    // With the secret "token", the piece "a to" gives "a " and holds "to"; a next piece "ken"
    // completes the match.
    if (could_start) {
      held_ = std::string(rest);
      break;
    }
    out += rest.front();
    rest.remove_prefix(1);
  }
  return out;
}

std::string StreamRedactor::Flush() { return std::exchange(held_, std::string()); }

}  // namespace orvik

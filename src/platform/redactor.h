// Masking secrets in output that arrives in pieces (a child's pipe).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// Replaces every occurrence of a secret with a mask. A secret split across two pieces is still
// caught: a tail that could be the start of a secret is held back until the next piece (or
// Flush) settles it. Empty secrets are ignored.
class StreamRedactor {
 public:
  explicit StreamRedactor(std::vector<std::string> secrets, std::string mask = "***");

  // The text that can be written now, secrets masked.
  std::string Feed(std::string_view piece);
  // The held-back tail as it is: it was not a whole secret, and no more output will follow.
  std::string Flush();
  bool Holding() const { return !held_.empty(); }
  bool Active() const { return !secrets_.empty(); }

 private:
  std::vector<std::string> secrets_;
  std::string mask_;
  std::string held_;
};

}  // namespace orvik

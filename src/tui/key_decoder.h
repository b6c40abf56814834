// Turns the bytes a terminal sends into key and paste messages. Pure and incremental: a sequence
// split across reads is held until its remaining bytes arrive, so the input thread can feed
// whatever each read returned.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tui/message.h"

namespace orvik::tui {

class KeyDecoder {
 public:
  // Decodes `bytes` after whatever an earlier call left incomplete. Sequences this decoder does
  // not know (function keys, mouse reports) and bytes that are not valid UTF-8 are dropped.
  std::vector<Msg> Feed(std::string_view bytes);

  // True while the held bytes are the start of an escape sequence (or of a character) that more
  // input could complete. The caller waits about 50 ms for more and then calls Flush, which is how
  // a lone Escape press (and alt+[ or alt+O) is told apart from the start of an arrow key.
  bool Pending() const { return !in_paste_ && !pending_.empty(); }
  // True inside a bracketed paste (between ESC[200~ and ESC[201~).
  bool InPaste() const { return in_paste_; }

  // Resolves the held bytes as they stand: ESC alone is "esc", ESC followed by an incomplete
  // sequence is alt plus its next character. A paste in progress keeps waiting.
  std::vector<Msg> Flush();
  // At the end of input: like Flush, and an unterminated paste is delivered as it is.
  std::vector<Msg> Finish();

 private:
  std::vector<Msg> Decode(bool final);
  // Moves paste text from pending_ starting at `pos`; returns the new position.
  std::size_t ConsumePaste(std::size_t pos, std::vector<Msg>& out);

  std::string pending_;
  bool in_paste_ = false;
  std::string paste_;
};

}  // namespace orvik::tui

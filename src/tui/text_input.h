// A single-line text input: a small model of its own (Update/View) that a screen holds as a
// field and hands the messages of its focused step to.
//
// Keys (when focused): characters, space and pastes insert at the cursor; left/ctrl+b,
// right/ctrl+f, home/ctrl+a, end/ctrl+e move; alt+left/ctrl+left/alt+b and
// alt+right/ctrl+right/alt+f move by word; backspace deletes before the cursor, delete/ctrl+d at
// it; ctrl+w/alt+backspace delete the word before the cursor, alt+d/alt+delete the word after it;
// ctrl+u deletes to the start, ctrl+k to the end. An unfocused input ignores keys.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "tui/message.h"

namespace orvik::tui {

enum class EchoMode {
  kNormal,    // the text as typed
  kPassword,  // one mask character per character
  kNone,      // nothing (the cursor stays at the start)
};

// Hooks that decorate the pieces of the input's view; each gets plain text and returns what to
// print. Unset hooks print the text unchanged, except the cursor, which defaults to reverse video.
using StyleFn = std::function<std::string(const std::string&)>;

struct TextInputStyles {
  StyleFn prompt;
  StyleFn text;
  StyleFn placeholder;
  StyleFn cursor;
};

// Sent by the blink timer; a focused input toggles its cursor when the message is meant for it.
struct CursorBlinkMsg {
  int id = 0;   // the input, or 0 for "whichever input is focused" (the initial blink)
  int tag = 0;  // which timer of that input; older timers are stale and ignored
};

class TextInput {
 public:
  static constexpr std::chrono::milliseconds kBlinkInterval{530};

  TextInput();

  // The command that starts the focused input's cursor blinking; return it from a model's Init.
  static Cmd Blink();

  std::string Value() const;
  // Replaces the text (cut to the character limit) and puts the cursor at its end.
  void SetValue(std::string_view value);
  // The cursor as a character index, 0..length.
  std::size_t Position() const { return pos_; }
  void SetCursor(std::size_t pos);
  void CursorStart() { SetCursor(0); }
  void CursorEnd() { SetCursor(value_.size()); }

  // Focusing shows the cursor and returns the command that keeps it blinking (a caller may drop
  // it: the cursor then stays on until the next Blink reaches the input).
  Cmd Focus();
  void Blur();
  bool Focused() const { return focused_; }

  void SetPrompt(std::string prompt) { prompt_ = std::move(prompt); }
  const std::string& Prompt() const { return prompt_; }
  void SetPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  const std::string& Placeholder() const { return placeholder_; }
  void SetEchoMode(EchoMode mode) { echo_mode_ = mode; }
  EchoMode GetEchoMode() const { return echo_mode_; }
  void SetEchoCharacter(char32_t mask) { echo_char_ = mask; }
  // At most `limit` characters; 0 means no limit. Does not cut the current text.
  void SetCharLimit(std::size_t limit) { char_limit_ = limit; }
  // Cells the text may take (the view scrolls sideways to keep the cursor visible); 0 = no limit.
  void SetWidth(int width);
  void SetStyles(TextInputStyles styles) { styles_ = std::move(styles); }

  // Edits on keys and pastes, blinks on CursorBlinkMsg; returns the blink command when the
  // cursor was reset by an edit. Other messages change nothing.
  Cmd Update(const Msg& msg);

  // The prompt, then the text (or the placeholder when it is empty) with the cursor when focused.
  std::string View() const;

 private:
  bool HandleKey(const KeyMsg& key);
  bool HandleControl(const KeyMsg& key);
  void Insert(std::u32string_view runes);
  void DeleteWordBackward();
  void DeleteWordForward();
  void WordLeft();
  void WordRight();
  Cmd ResetBlink();
  void KeepCursorVisible();
  std::u32string Shown() const;
  std::string Styled(const StyleFn& fn, const std::string& text) const;
  std::string CursorCell(const std::string& text) const;
  std::string ViewPlaceholder() const;

  std::string prompt_ = "> ";
  std::string placeholder_;
  std::u32string value_;
  std::size_t pos_ = 0;
  std::size_t offset_ = 0;  // first character shown when the width is limited
  EchoMode echo_mode_ = EchoMode::kNormal;
  char32_t echo_char_ = U'*';
  std::size_t char_limit_ = 0;
  int width_ = 0;
  bool focused_ = false;
  bool cursor_hidden_ = false;  // the off phase of the blink
  int id_;
  int blink_tag_ = 0;
  TextInputStyles styles_;
};

}  // namespace orvik::tui

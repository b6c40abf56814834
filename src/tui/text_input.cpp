/*
 * Holds one line of text as code points with a cursor index, edits it on key and paste messages
 * and draws the part that fits the width. Update sends keys through HandleKey and HandleControl,
 * and changes to text, cursor or width end in KeepCursorVisible, which picks the first character
 * View draws. Each blink is a one-shot timer whose message comes back to Update, which starts the
 * next one.
 */
#include "tui/text_input.h"

#include <utf8proc.h>

#include <algorithm>
#include <atomic>

#include "tui/utf8.h"

namespace orvik::tui {

namespace {

// Counts from 1 because id 0 in a blink message addresses whichever input is focused.
int NextId() {
  static std::atomic<int> next{1};
  return next.fetch_add(1);
}

bool IsBlank(char32_t c) {
  // Tab is tested by itself because Unicode classes it as a control character, not as a space
  // separator.
  return c == U' ' || c == U'\t' ||
         utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

// Text from keys or a paste made fit for one line: line breaks and tabs become blanks, other
// control characters go.
std::u32string Sanitize(std::u32string_view runes) {
  std::u32string out;
  for (std::size_t i = 0; i < runes.size(); ++i) {
    const char32_t c = runes[i];
    // Dropping the first half of a "\r\n" pair leaves one blank for one line break: "a\r\nb"
    // becomes "a b", while a lone "\r" still gives a blank.
    if (c == U'\r' && i + 1 < runes.size() && runes[i + 1] == U'\n') continue;
    if (c == U'\n' || c == U'\r' || c == U'\t') {
      out.push_back(U' ');
    } else if (c >= 0x20 && !(c >= 0x7f && c <= 0x9f)) {
      out.push_back(c);
    }
  }
  return out;
}

int Cells(std::u32string_view runes) {
  int cells = 0;
  for (char32_t r : runes) cells += utf8::RuneWidth(r);
  return cells;
}

}  // namespace

TextInput::TextInput() : id_(NextId()) {}

Cmd TextInput::Blink() { return Tick(std::chrono::milliseconds(0), MakeMsg(CursorBlinkMsg{})); }

std::string TextInput::Value() const { return utf8::FromRunes(value_); }

void TextInput::SetValue(std::string_view value) {
  value_ = Sanitize(utf8::ToRunes(value));
  if (char_limit_ > 0 && value_.size() > char_limit_) value_.resize(char_limit_);
  SetCursor(value_.size());
}

void TextInput::SetCursor(std::size_t pos) {
  pos_ = std::min(pos, value_.size());
  KeepCursorVisible();
}

void TextInput::SetWidth(int width) {
  width_ = std::max(width, 0);
  KeepCursorVisible();
}

Cmd TextInput::Focus() {
  focused_ = true;
  return ResetBlink();
}

void TextInput::Blur() {
  focused_ = false;
  cursor_hidden_ = false;
}

Cmd TextInput::ResetBlink() {
  cursor_hidden_ = false;
  // A new tag makes the timer still pending stale, so its message is ignored and a single chain of
  // blinks goes on. Without this, each key press would add another chain and the cursor would
  // flicker.
  ++blink_tag_;
  return Tick(kBlinkInterval, MakeMsg(CursorBlinkMsg{.id = id_, .tag = blink_tag_}));
}

Cmd TextInput::Update(const Msg& msg) {
  // A blink that arrives while unfocused starts no new timer, so the chain ends here and Focus has
  // to begin another.
  if (!focused_) return {};
  if (const auto* blink = MsgAs<CursorBlinkMsg>(msg)) {
    if (blink->id == 0) return ResetBlink();
    if (blink->id != id_ || blink->tag != blink_tag_) return {};
    // The new phase is worked out first and stored last, because ResetBlink in between makes the
    // cursor visible.
    const bool hide = !cursor_hidden_;
    Cmd next = ResetBlink();
    cursor_hidden_ = hide;
    return next;
  }
  if (const auto* paste = MsgAs<PasteMsg>(msg)) {
    Insert(utf8::ToRunes(paste->text));
    return ResetBlink();
  }
  if (const auto* key = MsgAs<KeyMsg>(msg)) {
    if (!HandleKey(*key)) return {};
    KeepCursorVisible();
    return ResetBlink();
  }
  return {};
}

bool TextInput::HandleKey(const KeyMsg& key) {
  // Alt combinations are settled before plain characters, so alt+b moves by a word and inserts no
  // "b". An alt key without a binding counts as unhandled and leaves the text alone.
  if (key.alt) {
    if (key.type == KeyType::kLeft || key.runes == "b") {
      WordLeft();
    } else if (key.type == KeyType::kRight || key.runes == "f") {
      WordRight();
    } else if (key.type == KeyType::kBackspace) {
      DeleteWordBackward();
    } else if (key.type == KeyType::kDelete || key.runes == "d") {
      DeleteWordForward();
    } else {
      return false;
    }
    return true;
  }
  switch (key.type) {
    case KeyType::kRunes:
      Insert(utf8::ToRunes(key.runes));
      return true;
    case KeyType::kSpace:
      Insert(U" ");
      return true;
    default:
      return HandleControl(key);
  }
}

bool TextInput::HandleControl(const KeyMsg& key) {
  switch (key.type) {
    case KeyType::kBackspace:
      if (pos_ > 0) value_.erase(--pos_, 1);
      break;
    case KeyType::kDelete:
    case KeyType::kCtrlD:
      if (pos_ < value_.size()) value_.erase(pos_, 1);
      break;
    case KeyType::kLeft:
    case KeyType::kCtrlB:
      if (pos_ > 0) --pos_;
      break;
    case KeyType::kRight:
    case KeyType::kCtrlF:
      if (pos_ < value_.size()) ++pos_;
      break;
    case KeyType::kHome:
    case KeyType::kCtrlA:
      pos_ = 0;
      break;
    case KeyType::kEnd:
    case KeyType::kCtrlE:
      pos_ = value_.size();
      break;
    case KeyType::kCtrlLeft:
      WordLeft();
      break;
    case KeyType::kCtrlRight:
      WordRight();
      break;
    case KeyType::kCtrlW:
      DeleteWordBackward();
      break;
    case KeyType::kCtrlU:
      // The erase needs the old cursor as its length, so the cursor goes to 0 afterwards.
      value_.erase(0, pos_);
      pos_ = 0;
      break;
    case KeyType::kCtrlK:
      value_.erase(pos_);
      break;
    default:
      return false;
  }
  return true;
}

void TextInput::Insert(std::u32string_view runes) {
  std::u32string clean = Sanitize(runes);
  if (char_limit_ > 0) {
    // The text may already exceed a limit set later, and the unsigned subtraction would then wrap
    // to a huge room; the test gives 0 instead. With a limit of 10 and 8 characters present, a
    // paste of 5 keeps its first 2.
    const std::size_t room = value_.size() < char_limit_ ? char_limit_ - value_.size() : 0;
    if (clean.size() > room) clean.resize(room);
  }
  value_.insert(pos_, clean);
  pos_ += clean.size();
  KeepCursorVisible();
}

// Word motions treat a hidden text as one word, so they reveal nothing about its blanks.
void TextInput::WordLeft() {
  if (echo_mode_ != EchoMode::kNormal) {
    pos_ = 0;
    return;
  }
  while (pos_ > 0 && IsBlank(value_[pos_ - 1])) --pos_;
  while (pos_ > 0 && !IsBlank(value_[pos_ - 1])) --pos_;
}

void TextInput::WordRight() {
  if (echo_mode_ != EchoMode::kNormal) {
    pos_ = value_.size();
    return;
  }
  while (pos_ < value_.size() && IsBlank(value_[pos_])) ++pos_;
  while (pos_ < value_.size() && !IsBlank(value_[pos_])) ++pos_;
}

void TextInput::DeleteWordBackward() {
  // WordLeft moves the cursor to the start of the range to delete, so the old position is kept as
  // its end. In "foo bar" followed by two blanks, with the cursor at 9, it stops at 4 and "foo "
  // remains.
  const std::size_t end = pos_;
  WordLeft();
  value_.erase(pos_, end - pos_);
}

void TextInput::DeleteWordForward() {
  const std::size_t start = pos_;
  WordRight();
  value_.erase(start, pos_ - start);
  // WordRight left the cursor at the end of the erased range, which may now lie past the end of
  // the text.
  pos_ = start;
}

std::u32string TextInput::Shown() const {
  switch (echo_mode_) {
    case EchoMode::kPassword:
      // One mask per character keeps the cursor index valid for both the hidden text and what is
      // shown.
      return std::u32string(value_.size(), echo_char_);
    case EchoMode::kNone:
      return {};
    case EchoMode::kNormal:
      break;
  }
  return value_;
}

// Scrolls the visible part (width limited only) so the cursor cell fits, and pulls text back in
// from the left when the tail leaves room.
void TextInput::KeepCursorVisible() {
  if (width_ <= 0 || echo_mode_ == EchoMode::kNone) {
    offset_ = 0;
    return;
  }
  const std::u32string shown = Shown();
  const std::u32string_view view(shown);
  // A cursor left of the window pulls the window start back to it; the loop below handles a cursor
  // too far right. With width 5 and the cursor at the end of "abcdef", the start moves to 2,
  // showing "cdef" and the cursor blank.
  offset_ = std::min(offset_, pos_);
  // The cursor cell is the character under it (a wide one takes two cells), or a blank at the end.
  const int under = pos_ < shown.size() ? std::max(utf8::RuneWidth(shown[pos_]), 1) : 1;
  while (offset_ < pos_ && Cells(view.substr(offset_, pos_ - offset_)) + under > width_) ++offset_;
  // The next loop measures through to the end of the text, so a cursor past the last character
  // needs one more cell. After deleting "f" from that example, the start goes back to 1 and "bcde"
  // plus the blank fills the 5 cells.
  const int cursor_cell = pos_ == shown.size() ? 1 : 0;
  while (offset_ > 0 && Cells(view.substr(offset_ - 1)) + cursor_cell <= width_) --offset_;
}

std::string TextInput::Styled(const StyleFn& fn, const std::string& text) const {
  // Empty text skips the hook, so no bare styling is printed for a piece that isn't there.
  if (text.empty()) return text;
  return fn ? fn(text) : text;
}

std::string TextInput::CursorCell(const std::string& text) const {
  if (cursor_hidden_) return Styled(styles_.text, text);
  if (styles_.cursor) return styles_.cursor(text);
  // Code 27 ends reverse video alone, where a full reset would also end other styling in effect.
  return "\x1b[7m" + text + "\x1b[27m";
}

std::string TextInput::ViewPlaceholder() const {
  std::u32string runes = utf8::ToRunes(placeholder_);
  if (width_ > 0) {
    std::size_t n = 0;
    // The cut is by cells, so a wide character that would cross the edge is left out whole.
    for (int cells = 0; n < runes.size() && cells + utf8::RuneWidth(runes[n]) <= width_; ++n) {
      cells += utf8::RuneWidth(runes[n]);
    }
    runes.resize(n);
  }
  if (!focused_) return Styled(styles_.placeholder, utf8::FromRunes(runes));
  const std::string first = runes.empty() ? " " : utf8::Encode(runes[0]);
  const std::string rest =
      runes.empty() ? "" : utf8::FromRunes(std::u32string_view(runes).substr(1));
  // In the off phase CursorCell would apply the text style, so the first placeholder character is
  // styled here to match the rest.
  const std::string cursor =
      cursor_hidden_ ? Styled(styles_.placeholder, first) : CursorCell(first);
  return cursor + Styled(styles_.placeholder, rest);
}

std::string TextInput::View() const {
  std::string out = Styled(styles_.prompt, prompt_);
  if (value_.empty() && !placeholder_.empty()) return out + ViewPlaceholder();
  const std::u32string shown = Shown();
  const std::u32string_view view(shown);
  // The offset is capped because the shown text can be shorter than the value: it is empty when
  // echo is off.
  const std::size_t start = std::min(offset_, shown.size());
  std::size_t end = shown.size();
  if (width_ > 0) {
    int cells = 0;
    for (end = start; end < shown.size() && cells + utf8::RuneWidth(shown[end]) <= width_; ++end) {
      cells += utf8::RuneWidth(shown[end]);
    }
  }
  // The loop above starts at the window start, so start never exceeds end, as clamp requires. Echo
  // off pins the cursor to 0, which keeps it from giving away the length.
  const std::size_t cursor = std::clamp(echo_mode_ == EchoMode::kNone ? 0 : pos_, start, end);
  if (!focused_)
    return out + Styled(styles_.text, utf8::FromRunes(view.substr(start, end - start)));
  out += Styled(styles_.text, utf8::FromRunes(view.substr(start, cursor - start)));
  // At the end of the visible part there is no character to highlight, so a blank carries the
  // cursor.
  if (cursor < end) {
    out += CursorCell(utf8::Encode(shown[cursor]));
    out += Styled(styles_.text, utf8::FromRunes(view.substr(cursor + 1, end - cursor - 1)));
  } else {
    out += CursorCell(" ");
  }
  return out;
}

}  // namespace orvik::tui

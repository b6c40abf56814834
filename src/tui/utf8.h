// Small UTF-8 helpers the key decoder, the text input and the renderer share. Cell counting here
// is per code point (enough for an input line and for clipping frames); layout code measures
// whole texts with the styling layer's width functions instead.
#pragma once

#include <string>
#include <string_view>

namespace orvik::tui::utf8 {

struct Decoded {
  char32_t rune = 0;
  // Bytes the character takes; 0 when `bytes` ends inside a valid character (more bytes are
  // needed), -1 when the first byte does not start a valid character.
  int size = 0;
};

// The character at the start of `bytes` (which must not be empty).
Decoded Decode(std::string_view bytes);
std::string Encode(char32_t rune);

// Invalid bytes are dropped.
std::u32string ToRunes(std::string_view text);
std::string FromRunes(std::u32string_view runes);

// Terminal cells the character occupies: 0 for combining marks and controls, 2 for wide ones.
int RuneWidth(char32_t rune);

// The longest prefix of the single line `line` that fits in `width` cells. Escape sequences are
// kept and take no cells; when characters were cut after an escape sequence, a reset
// ("\x1b[0m") closes the result so no colour leaks into the next line.
std::string ClipLine(std::string_view line, int width);

}  // namespace orvik::tui::utf8

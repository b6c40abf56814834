/*
 * Translates between UTF-8 bytes and code points and cuts a line to a number of terminal cells.
 * Decode classes the start of a byte string as a complete, unfinished or invalid character, and
 * ToRunes and ClipLine walk text by the size it returns. ClipLine steps over escape sequences
 * before decoding, so their bytes do not enter the cell count.
 */
#include "tui/utf8.h"

#include <utf8proc.h>

namespace orvik::tui::utf8 {

namespace {

// 0xC0 and 0xC1 could only start overlong forms and bytes above 0xF4 lie past U+10FFFF, so they
// give -1, as continuation bytes do.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return -1;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Length of the escape sequence at the start of `s` (which begins with ESC): CSI up to its final
// byte, OSC up to BEL or ST, anything else ESC plus one character.
std::size_t EscapeLength(std::string_view s) {
  if (s.size() < 2) return s.size();
  if (s[1] == '[') {
    std::size_t i = 2;
    while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
    // The final byte belongs to the sequence: in "\x1b[31m" the loop stops at i = 4 and the length
    // is 5.
    return i < s.size() ? i + 1 : s.size();
  }
  if (s[1] == ']') {
    for (std::size_t i = 2; i < s.size(); ++i) {
      if (s[i] == '\a') return i + 1;
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
    }
    return s.size();
  }
  return 2;
}

}  // namespace

Decoded Decode(std::string_view bytes) {
  const int length = SequenceLength(static_cast<unsigned char>(bytes[0]));
  if (length < 0) return {.size = -1};
  // Short input counts as unfinished only while the bytes present could still lead to a character:
  // E2 82 gives 0, E2 41 gives -1.
  if (static_cast<int>(bytes.size()) < length) {
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      if (!IsContinuation(bytes[i])) return {.size = -1};
    }
    return {.size = 0};
  }
  utf8proc_int32_t rune = 0;
  const auto used =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()), length, &rune);
  // Catches what the lead byte cannot show, such as a bad continuation byte or an encoded
  // surrogate (ED A0 80).
  if (used != length) return {.size = -1};
  return {.rune = static_cast<char32_t>(rune), .size = length};
}

std::string Encode(char32_t rune) {
  utf8proc_uint8_t buffer[4];
  const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(rune), buffer);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::u32string ToRunes(std::string_view text) {
  std::u32string runes;
  while (!text.empty()) {
    const Decoded d = Decode(text);
    // Size 0 or -1 must still advance by one byte, or the loop would not end; an unfinished tail
    // is dropped this way too.
    if (d.size <= 0) {
      text.remove_prefix(1);
      continue;
    }
    runes.push_back(d.rune);
    text.remove_prefix(static_cast<std::size_t>(d.size));
  }
  return runes;
}

std::string FromRunes(std::u32string_view runes) {
  std::string text;
  for (char32_t r : runes) text += Encode(r);
  return text;
}

int RuneWidth(char32_t rune) {
  const int width = utf8proc_charwidth(static_cast<utf8proc_int32_t>(rune));
  return width < 0 ? 0 : width;
}

std::string ClipLine(std::string_view line, int width) {
  std::string out;
  int used = 0;
  bool had_escape = false;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '\x1b') {
      const std::size_t n = EscapeLength(line.substr(i));
      out.append(line.substr(i, n));
      had_escape = true;
      i += n;
      continue;
    }
    const Decoded d = Decode(line.substr(i));
    // Unlike ToRunes, a byte that does not decode is copied as it is and counted as one cell.
    const std::size_t n = d.size > 0 ? static_cast<std::size_t>(d.size) : 1;
    const int cells = d.size > 0 ? RuneWidth(d.rune) : 1;
    // Tested before adding: with width 3 and 2 cells used, a wide character would make 4, so the
    // result ends at 2 cells.
    if (used + cells > width) {
      if (had_escape) out += "\x1b[0m";
      return out;
    }
    used += cells;
    out.append(line.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace orvik::tui::utf8

// The texts shown to a person: every byte of a quoted value visible, and how close two words are.
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/text.h"

namespace orvik::text {

namespace {

// The longest result, \U with eight digits, takes 10 characters and a terminator, so the buffer is
// large enough. The format must hold exactly one conversion, and that one for an unsigned value.
std::string Hex(const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Decides by Unicode category, so a no-break space (U+00A0, a space separator) and a zero-width
// space (U+200B, a format character) both count as not printable and become visible escapes in
// QuoteEscaped.
bool IsPrintable(utf8proc_int32_t rune) {
  if (rune == ' ') return true;
  switch (utf8proc_category(rune)) {
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return false;
    default:
      return true;
  }
}

std::string EscapeAscii(unsigned char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\v':
      return "\\v";
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    default:
      break;
  }
  // Expects a byte below 0x80, as QuoteEscaped ensures; a higher one would come back unescaped.
  if (c < 0x20 || c == 0x7f) return Hex("\\x%02x", c);
  return std::string(1, static_cast<char>(c));
}

}  // namespace

std::string QuoteEscaped(std::string_view text) {
  std::string quoted = "\"";
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    if (bytes[i] < 0x80) {
      quoted += EscapeAscii(bytes[i++]);
      continue;
    }
    utf8proc_int32_t rune = 0;
    auto length =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &rune);
    // Only one byte is escaped before decoding is tried again, so a sequence cut short, such as e2
    // 82, shows as \xe2\x82.
    if (length <= 0) {
      quoted += Hex("\\x%02x", bytes[i++]);
      continue;
    }
    if (IsPrintable(rune)) {
      quoted.append(text.substr(i, static_cast<std::size_t>(length)));
    } else {
      quoted += rune < 0x10000 ? Hex("\\u%04x", static_cast<unsigned>(rune))
                               : Hex("\\U%08x", static_cast<unsigned>(rune));
    }
    i += static_cast<std::size_t>(length);
  }
  return quoted + "\"";
}

int EditDistance(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  // A single row of the distance table is kept. Before pass i, row[j] is the distance from the
  // first i - 1 characters of a to the first j of b; at the start that is j insertions.
  std::vector<int> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value is saved because the next column needs it as its diagonal.
      int above = row[j];
      int cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      // The candidates are a deletion, an insertion, and a replacement or match; row[j - 1]
      // already belongs to this pass. "cat" against "cart" ends at 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace orvik::text

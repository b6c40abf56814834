// Text helpers with no knowledge of this tool: case, trimming, numbers, quoting, UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace orvik::text {

inline char AsciiToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string AsciiLower(std::string_view s);

inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
// Removes ASCII white space (blank, tab, line ends, vertical tab, form feed) at both ends.
std::string TrimSpace(std::string_view s);
bool IsValidUTF8(std::string_view s);
// Upper-cases every letter, non-ASCII ones included; other characters and bytes that are not
// valid UTF-8 stay as they are.
std::string ToUpper(std::string_view s);
enum class IntParse { kOk, kSyntax, kRange };
// A decimal integer with an optional sign and nothing else (no blanks, no underscores).
IntParse ParseInt(std::string_view s, int& out);
// The wording of a failed number: parsing "x": invalid syntax / value out of range.
std::string IntParseError(std::string_view s, IntParse result);

// In double quotes, with \" \\ \n \r \t and \xNN escapes for other control and invalid bytes.
std::string Quote(std::string_view s);

// The text in double quotes, escaped so that every byte shows: \" \\ \a \b \f \n \r \t \v, other
// control and non-printable characters as \xNN, \uNNNN or \UNNNNNNNN; invalid UTF-8 bytes as \xNN.
std::string QuoteEscaped(std::string_view text);

// Levenshtein distance between the two texts, compared case-insensitively (ASCII).
int EditDistance(std::string_view a, std::string_view b);

}  // namespace orvik::text

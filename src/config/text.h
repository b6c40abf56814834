// Text helpers shared by the configuration, compose and verify code.
#pragma once

#include <string>
#include <string_view>

namespace orvik::text {

inline char AsciiToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string AsciiLower(std::string_view s);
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

}  // namespace orvik::text

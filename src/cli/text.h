// Small text helpers for the command line's messages.
#pragma once

#include <string>
#include <string_view>

namespace orvik::cli {

// The text in double quotes, escaped so that every byte shows: \" \\ \a \b \f \n \r \t \v, other
// control and non-printable characters as \xNN, \uNNNN or \UNNNNNNNN; invalid UTF-8 bytes as \xNN.
std::string QuoteEscaped(std::string_view text);

// Levenshtein distance between the two texts, compared case-insensitively (ASCII).
int EditDistance(std::string_view a, std::string_view b);

}  // namespace orvik::cli

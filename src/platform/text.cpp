/*
 * Checks, converts and quotes text, either byte by byte or one UTF-8 sequence at a time. Decode
 * turns every utf8proc failure into length 0, which the validity check takes as a refusal and the
 * upper-casing and quoting loops take as a single stray byte. ParseInt reports its result as an
 * IntParse, which IntParseError puts into words with the input passed through Quote.
 */
#include "platform/text.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <limits>

namespace orvik::text {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Length of the valid UTF-8 sequence at the start of `s` and its code point, or 0.
utf8proc_ssize_t Decode(std::string_view s, utf8proc_int32_t* cp) {
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                            static_cast<utf8proc_ssize_t>(s.size()), cp);
  return n > 0 ? n : 0;
}

}  // namespace

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiToLower(c);
  return out;
}

std::string TrimSpace(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool IsValidUTF8(std::string_view s) {
  while (!s.empty()) {
    utf8proc_int32_t cp = 0;
    auto n = Decode(s, &cp);
    if (n == 0) return false;
    s.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string ToUpper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    utf8proc_int32_t cp = 0;
    auto n = Decode(s, &cp);
    if (n == 0) {
      // Only this one byte is copied and skipped, so decoding resumes at the very next one.
      out += s.front();
      s.remove_prefix(1);
      continue;
    }
    // Four bytes hold the longest UTF-8 sequence. The upper-case form may differ in length from
    // the source, so n, not len, advances the input.
    utf8proc_uint8_t buf[4];
    auto len = utf8proc_encode_char(utf8proc_toupper(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
    s.remove_prefix(static_cast<size_t>(n));
  }
  return out;
}

IntParse ParseInt(std::string_view s, int& out) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return IntParse::kSyntax;
  }
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Stopping here keeps value far below the long long limit however many digits follow. The
    // bound is one above the int maximum because -2147483648 is valid: its digits pass here and
    // fit once negated, while a plain 2147483648 is refused after the loop.
    if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
      return IntParse::kRange;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) return IntParse::kRange;
  out = static_cast<int>(value);
  return IntParse::kOk;
}

std::string IntParseError(std::string_view s, IntParse result) {
  return fmt::format("parsing {}: {}", Quote(s),
                     result == IntParse::kRange ? "value out of range" : "invalid syntax");
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    utf8proc_int32_t cp = 0;
    auto n = Decode(s, &cp);
    char c = s.front();
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (n == 0 || (n == 1 && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f))) {
      // The cast keeps a byte such as 0xff from being sign-extended where char is signed, so it
      // shows as \xff.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    } else {
      out.append(s.substr(0, static_cast<size_t>(n)));
      s.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    s.remove_prefix(1);
  }
  return out + "\"";
}

}  // namespace orvik::text

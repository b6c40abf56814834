/*
 * Measures, strips, truncates and wraps terminal text by cells. NextPiece is the shared step: it
 * takes an escape sequence or a grapheme cluster from a position and gives its end and width, and
 * DisplayWidth, Truncate and Wrapper advance by that end. OpenStyles gathers the colour sequences
 * passed on the way, so a cut can close them and a line break can close and reopen them. StripAnsi
 * needs no widths and jumps from one escape sequence to the next.
 */
#include "tui/width.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>

namespace orvik::tui {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kReset = "\x1b[0m";

// One unit of terminal text: an escape sequence or a grapheme cluster.
struct Piece {
  // Offset in the whole text just past the piece, not its length; callers continue from here.
  size_t end = 0;
  int width = 0;
  bool escape = false;
};

// End of the escape sequence starting at `pos` (s[pos] is ESC). An unterminated sequence runs to
// the end of the text, so no stray parameter bytes are ever counted as characters.
size_t EscapeEnd(std::string_view s, size_t pos) {
  if (pos + 1 >= s.size()) return s.size();
  char kind = s[pos + 1];
  if (kind == '[') {
    // Parameter and intermediate bytes are 0x20 to 0x3f; the byte that stops the loop is taken as
    // the final one. The cap with s.size() covers text that ends before it.
    size_t i = pos + 2;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3f) ++i;
    return std::min(i + 1, s.size());
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
    for (size_t i = pos + 2; i < s.size(); ++i) {
      if (s[i] == '\a') return i + 1;
      if (s[i] == kEsc && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
    }
    return s.size();
  }
  return pos + 2;
}

int ClusterWidth(int32_t first, int first_width, bool emoji_presentation, int count) {
  // U+FE0F asks for the emoji form of a character that is narrow by itself, which terminals draw
  // in two cells.
  if (first_width == 1 && emoji_presentation) return 2;
  bool regional_indicator = first >= 0x1F1E6 && first <= 0x1F1FF;
  if (regional_indicator && count >= 2) return 2;  // a flag
  // The rest of the cluster adds nothing: a letter with combining marks, or emoji joined by
  // U+200D, is as wide as its first character.
  return first_width;
}

Piece NextCluster(std::string_view s, size_t pos) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  const auto size = static_cast<utf8proc_ssize_t>(s.size());
  int32_t first = 0;
  utf8proc_ssize_t n =
      utf8proc_iterate(bytes + pos, size - static_cast<utf8proc_ssize_t>(pos), &first);
  // A byte that does not decode becomes a piece of its own, so callers still advance.
  if (n <= 0) return {.end = pos + 1, .width = 1};
  int first_width = utf8proc_charwidth(first);
  int32_t state = 0;
  int32_t prev = first;
  bool emoji_presentation = false;
  int count = 1;
  size_t end = pos + static_cast<size_t>(n);
  // An ESC ends the cluster so that the next call sees the sequence as a separate piece. `state`
  // must live through the whole loop, since pairs of regional indicators and joined emoji cannot
  // be split correctly from two neighbours alone.
  while (end < s.size() && s[end] != kEsc) {
    int32_t next = 0;
    n = utf8proc_iterate(bytes + end, size - static_cast<utf8proc_ssize_t>(end), &next);
    if (n <= 0 || utf8proc_grapheme_break_stateful(prev, next, &state)) break;
    emoji_presentation = emoji_presentation || next == 0xFE0F;
    prev = next;
    ++count;
    end += static_cast<size_t>(n);
  }
  return {.end = end, .width = ClusterWidth(first, first_width, emoji_presentation, count)};
}

Piece NextPiece(std::string_view s, size_t pos) {
  auto c = static_cast<unsigned char>(s[pos]);
  if (c == kEsc) return {.end = EscapeEnd(s, pos), .escape = true};
  // Plain ASCII followed by ASCII cannot be part of a longer cluster: skip utf8proc.
  if (c < 0x80 && (pos + 1 == s.size() || static_cast<unsigned char>(s[pos + 1]) < 0x80)) {
    // An "e" followed by U+0301 does not get here, because the next byte is not ASCII; control
    // characters do and take 0 cells.
    return {.end = pos + 1, .width = (c >= 0x20 && c < 0x7f) ? 1 : 0};
  }
  return NextCluster(s, pos);
}

// The shortest form is "\x1b[m", three bytes; the size test also guards seq[1].
bool IsSgr(std::string_view seq) { return seq.size() >= 3 && seq[1] == '[' && seq.back() == 'm'; }

bool IsReset(std::string_view sgr) { return sgr == "\x1b[m" || sgr == "\x1b[0m"; }

// Colours open at the current point of a text, so a cut or a break can close and reopen them.
class OpenStyles {
 public:
  void Note(std::string_view seq) {
    if (!IsSgr(seq)) return;
    if (IsReset(seq)) {
      open_.clear();
    } else {
      // Sequences are kept in order and not merged: after red and then bold, both are replayed.
      // One such as "\x1b[0;31m" is appended too, and its replay gives the same state.
      open_.append(seq);
    }
  }
  bool Any() const { return !open_.empty(); }
  const std::string& Sequences() const { return open_; }

 private:
  std::string open_;
};

// Greedy word wrapping of one text, line by line.
class Wrapper {
 public:
  explicit Wrapper(int limit) : limit_(std::max(limit, 1)) {}

  std::string Run(std::string_view text) {
    size_t pos = 0;
    // With <=, an empty text or an empty last line still gets one pass; after the last line pos is
    // size + 1, which ends the loop.
    while (pos <= text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string_view::npos) nl = text.size();
      WrapLine(text.substr(pos, nl - pos));
      if (nl < text.size()) out_ += '\n';
      pos = nl + 1;
    }
    // Moves the result out, so one Wrapper serves one Run.
    return std::move(out_);
  }

 private:
  void WrapLine(std::string_view line) {
    // Only the cell counts restart for a line; open_ carries over, so a later break still knows
    // colours set on an earlier line.
    width_ = 0;
    pending_spaces_ = 0;
    size_t pos = 0;
    while (pos < line.size()) {
      if (line[pos] == ' ') {
        ++pending_spaces_;
        ++pos;
        continue;
      }
      size_t end = pos;
      int word_width = 0;
      // Stepping by pieces keeps a space inside an escape sequence, such as an OSC title, from
      // ending the word.
      while (end < line.size() && line[end] != ' ') {
        Piece piece = NextPiece(line, end);
        word_width += piece.width;
        end = piece.end;
      }
      PlaceWord(line.substr(pos, end - pos), word_width);
      pos = end;
    }
    // Trailing spaces are kept together if they fit and dropped together if they do not.
    if (width_ + pending_spaces_ <= limit_) out_.append(static_cast<size_t>(pending_spaces_), ' ');
  }

  void PlaceWord(std::string_view word, int word_width) {
    // A word made of escape sequences alone leaves the spaces pending, so they still count towards
    // the next visible word.
    if (word_width > 0) {
      // With limit 10, 7 cells used and one space pending, a 2-cell word fits exactly; a 3-cell
      // word would make 11 and moves to a new line.
      if (width_ > 0 && width_ + pending_spaces_ + word_width > limit_) {
        Break();
      } else if (width_ + pending_spaces_ + word_width <= limit_) {
        out_.append(static_cast<size_t>(pending_spaces_), ' ');
        width_ += pending_spaces_;
      }
      pending_spaces_ = 0;  // spaces at a break, or indentation a long word cannot keep, go
    }
    for (size_t pos = 0; pos < word.size();) {
      Piece piece = NextPiece(word, pos);
      // Splits a word longer than the line. The width_ > 0 test lets a cluster wider than the
      // limit stand alone on its line instead of breaking before it again and again.
      if (piece.width > 0 && width_ > 0 && width_ + piece.width > limit_) Break();
      std::string_view bytes = word.substr(pos, piece.end - pos);
      if (piece.escape) open_.Note(bytes);
      out_.append(bytes);
      width_ += piece.width;
      pos = piece.end;
    }
  }

  // open_ is not cleared here, because the same colours must be closed again at the next break.
  void Break() {
    if (open_.Any()) out_.append(kReset);
    out_ += '\n';
    out_.append(open_.Sequences());
    width_ = 0;
  }

  int limit_;
  int width_ = 0;
  // Spaces read but not yet written; the next visible word or the end of the line decides whether
  // they appear.
  int pending_spaces_ = 0;
  OpenStyles open_;
  std::string out_;
};

}  // namespace

int DisplayWidth(std::string_view text) {
  int widest = 0;
  int current = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (text[pos] == '\n') {
      widest = std::max(widest, current);
      current = 0;
      ++pos;
      continue;
    }
    Piece piece = NextPiece(text, pos);
    current += piece.width;
    pos = piece.end;
  }
  // The last line has no "\n" to record it, so it is compared here.
  return std::max(widest, current);
}

std::string StripAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t esc = text.find(kEsc, pos);
    if (esc == std::string_view::npos) esc = text.size();
    out.append(text.substr(pos, esc - pos));
    // EscapeEnd is at least one past esc, so the loop advances; an unterminated sequence drops the
    // rest of the text.
    pos = esc < text.size() ? EscapeEnd(text, esc) : esc;
  }
  return out;
}

std::string Truncate(std::string_view text, int width) {
  std::string out;
  OpenStyles open;
  int used = 0;
  for (size_t pos = 0; pos < text.size();) {
    Piece piece = NextPiece(text, pos);
    // Stops at the first piece that does not fit, even if a narrower one follows. Escapes and
    // zero-width pieces still pass when exactly `width` cells are used.
    if (!piece.escape && used + piece.width > width) break;
    std::string_view bytes = text.substr(pos, piece.end - pos);
    if (piece.escape) open.Note(bytes);
    out.append(bytes);
    used += piece.width;
    pos = piece.end;
  }
  // Text that already reset its colours gets no second reset.
  if (open.Any()) out.append(kReset);
  return out;
}

std::string Wrap(std::string_view text, int width) { return Wrapper(width).Run(text); }

}  // namespace orvik::tui

// Terminal text styling: colours, bold and friends, padding, width, alignment, a rounded border
// and margins, applied to a block of text. A Style is a small value; its setters return a changed
// copy, so named styles can be shared and varied freely. The colour profile is detected once by
// the caller and passed to Render, which lowers "#RRGGBB" colours to what the terminal supports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tui/layout.h"
#include "tui/width.h"

namespace orvik::tui {

enum class ColorProfile { kNone, kAnsi16, kAnsi256, kTrueColor };

// The profile for output on `fd`: none when NO_COLOR is set and not empty, when `fd` is not a
// terminal, or when TERM is empty or "dumb"; true colour when COLORTERM is "truecolor" or
// "24bit"; 256 colours when TERM contains "256color"; 16 colours otherwise.
ColorProfile DetectProfile(int fd);

// The same decision from the facts, for tests.
ColorProfile ProfileFor(bool is_terminal, std::string_view term, std::string_view colorterm,
                        bool no_color);

// A colour given as "#RRGGBB" or "#RGB"; anything else is no colour at all.
struct Color {
  uint8_t r = 0, g = 0, b = 0;
  bool set = false;

  static Color FromHex(std::string_view hex);
};

// SGR parameters for `color` as a foreground or background in `profile`, for example
// "38;2;255;111;0", "38;5;202" or "91"; empty for kNone or an unset colour. 256 and 16 colours
// take the perceptually nearest entry (CIELAB distance) of the xterm cube and greys, or of the
// basic palette.
std::string ColorParams(Color color, ColorProfile profile, bool background);

class Style {
 public:
  [[nodiscard]] Style Foreground(std::string_view hex) const;
  [[nodiscard]] Style Background(std::string_view hex) const;
  [[nodiscard]] Style Bold(bool on = true) const;
  [[nodiscard]] Style Faint(bool on = true) const;
  [[nodiscard]] Style Italic(bool on = true) const;
  [[nodiscard]] Style Underline(bool on = true) const;

  // Blank space inside the border, in lines (top, bottom) and columns (right, left). Padding
  // takes the background colour.
  [[nodiscard]] Style Padding(int all) const;
  [[nodiscard]] Style Padding(int vertical, int horizontal) const;
  [[nodiscard]] Style Padding(int top, int right, int bottom, int left) const;
  [[nodiscard]] Style PaddingLeft(int columns) const;
  [[nodiscard]] Style PaddingRight(int columns) const;

  // Blank space outside the border, never coloured.
  [[nodiscard]] Style Margin(int vertical, int horizontal) const;
  [[nodiscard]] Style Margin(int top, int right, int bottom, int left) const;

  // Lines are at least `cells` wide, padding included (border and margin not): shorter lines are
  // filled by the alignment, longer ones are word-wrapped first. 0 means no set width.
  [[nodiscard]] Style Width(int cells) const;
  [[nodiscard]] Style AlignHorizontal(Align align) const;
  // The whole block, border and margin included, is at most `cells` wide: lines that would make
  // it wider are word-wrapped first, and a set Width is cut down to fit. A block that fits keeps
  // its own width. 0 means no limit.
  [[nodiscard]] Style MaxWidth(int cells) const;

  // A rounded border (╭ ╮ ╰ ╯ ─ │) on all four sides, and its colour.
  [[nodiscard]] Style Border(bool on = true) const;
  [[nodiscard]] Style BorderForeground(std::string_view hex) const;

  // Cells added left and right of the text by padding, border and margin.
  int HorizontalFrameSize() const;

  // `text` styled for `profile`. Tabs become four spaces and "\r\n" becomes "\n". Each line is
  // styled on its own (escapes are closed at every line end, and reopened after any reset inside
  // the line) so rendered blocks can be joined. Text of several lines, or with a width, comes
  // out as a rectangle: every line padded to the same display width.
  std::string Render(std::string_view text, ColorProfile profile) const;

 private:
  struct Sides {
    int top = 0, right = 0, bottom = 0, left = 0;
  };

  std::string Sgr(ColorProfile profile) const;
  void AddPaddingAndAlign(std::vector<std::string>& lines, std::vector<int>& widths, int width,
                          std::string_view spaces_open) const;
  void AddBorder(std::vector<std::string>& lines, int width, ColorProfile profile) const;
  void AddMargins(std::vector<std::string>& lines, int width) const;

  Color foreground_;
  Color background_;
  Color border_foreground_;
  bool bold_ = false;
  bool faint_ = false;
  bool italic_ = false;
  bool underline_ = false;
  bool border_ = false;
  Align align_ = Align::kLeft;
  int width_ = 0;
  int max_width_ = 0;
  Sides padding_;
  Sides margin_;
};

}  // namespace orvik::tui

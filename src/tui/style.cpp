/*
 * Lays out and colours text for the terminal: a Style holds the settings, each setter returns a
 * changed copy, and Render applies them from the inside out. Text is normalised, wrapped and
 * styled line by line, then padding with alignment, the border and the margins go around it. Cell
 * widths travel in a list beside the lines, because the added escape bytes take up no cells.
 * Colours are reduced to what the profile can show by nearest-match searches in CIELAB; under
 * kNone the layout stays the same and no escape sequence is added.
 */
#include "tui/style.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace orvik::tui {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

// Passing both end iterators makes std::equal compare lengths too, so "true" does not match
// "truecolor".
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x | 0x20) == (y | 0x20);  // enough for the ASCII words compared here
  });
}

// -1 stands for any character that is no hex digit; Color::FromHex gives up on it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Lab {
  double l, a, b;
};

// The n-th root of v > 0 by Newton's method, starting from 1 (from above for v < 1, and one step
// puts it above the root otherwise, after which it falls monotonically). Colour matching needs
// only cube and fifth roots of values near (0, 1]; taking them from libm's cbrt and pow would make
// every start of the tool load libm, which costs more resident memory than the rest of this file.
double Root(double v, int n) {
  double y = 1.0;
  // The break below is the normal way out; the step count only bounds the loop.
  for (int step = 0; step < 200; ++step) {
    double power = 1.0;  // y^(n-1)
    for (int k = 1; k < n; ++k) power *= y;
    double next = ((n - 1) * y + v / power) / n;
    // Step 0 is exempt because the first step may rise: for v = 8 and n = 3 it goes from 1 to (2 +
    // 8) / 3 = 3.33, and only then falls towards 2.
    if (next >= y && step > 0) break;  // no longer falling: converged to the last bit
    y = next;
  }
  return y;
}

// Undoes the sRGB transfer curve, from 0..255 to linear light in 0..1. Channels up to 10 (10 / 255
// = 0.039) lie on the straight part near black, those from 11 (0.043) on the power curve.
double Linear(uint8_t channel) {
  double v = channel / 255.0;
  if (v <= 0.04045) return v / 12.92;
  double x = (v + 0.055) / 1.055;  // x^2.4 = x^2 * (x^2)^(1/5)
  return x * x * Root(x * x, 5);
}

// The straight piece near zero keeps Root to positive values: t = 0 gives 16 / 116, which ToLab's
// 116 * fy - 16 turns into a lightness of 0.
double LabCurve(double t) { return t > 0.008856 ? Root(t, 3) : 7.787 * t + 16.0 / 116.0; }

// sRGB to CIELAB (D65), where plain distances roughly match what the eye sees.
Lab ToLab(Color c) {
  double r = Linear(c.r), g = Linear(c.g), b = Linear(c.b);
  // Each sum is one XYZ component divided by its value for white (1 for the middle one), so white
  // gives about 1 in all three and ends near l = 100, a = 0, b = 0.
  double fx = LabCurve((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
  double fy = LabCurve(0.2126 * r + 0.7152 * g + 0.0722 * b);
  double fz = LabCurve((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The squared distance is enough, since callers only compare results and a square root would not
// change their order.
double Distance(const Lab& x, Color y) {
  Lab z = ToLab(y);
  return (x.l - z.l) * (x.l - z.l) + (x.a - z.a) * (x.a - z.a) + (x.b - z.b) * (x.b - z.b);
}

Color Rgb(uint8_t r, uint8_t g, uint8_t b) { return {.r = r, .g = g, .b = b, .set = true}; }

// The nearest of the 6x6x6 cube (16..231) and of the grey ramp (232..255): each channel goes to
// its nearest cube level, the grey to the nearest step, and the closer of the two wins.
int Nearest256(Color c) {
  constexpr std::array<uint8_t, 6> kLevels = {0, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
  // The limits are the midpoints between neighbouring levels. From 0x87 (135) on the levels are 40
  // apart, so a division finds them: 154 gives 119 / 40 = 2 (135), and 155 gives 120 / 40 = 3
  // (175).
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  int r = level(c.r), g = level(c.g), b = level(c.b);
  Color cube = Rgb(kLevels[r], kLevels[g], kLevels[b]);
  int average = (c.r + c.g + c.b) / 3;
  // Step k shows grey 8 + 10 * k, and taking off 3 before dividing rounds to the nearest step: 12
  // gives step 0 (8), 13 gives step 1 (18). Averages above 238 stay at step 23, as 243 would
  // otherwise give 24 and an index of 256.
  int grey = average > 238 ? 23 : std::max(average - 3, 0) / 10;
  auto grey_value = static_cast<uint8_t>(8 + 10 * grey);
  Lab target = ToLab(c);
  // A tie goes to the cube. For "#FF0000" the cube colour is exact, with r = 5, g = 0 and b = 0,
  // so the result is 16 + 180 = 196.
  if (Distance(target, cube) <= Distance(target, Rgb(grey_value, grey_value, grey_value))) {
    return 16 + 36 * r + 6 * g + b;
  }
  return 232 + grey;
}

int Nearest16(Color c) {
  static constexpr std::array<uint32_t, 16> kPalette = {
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
      0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
  Lab target = ToLab(c);
  int best = 0;
  double best_distance = 1e300;
  for (int i = 0; i < 16; ++i) {
    uint32_t v = kPalette[static_cast<size_t>(i)];
    double d = Distance(target, Rgb(v >> 16 & 0xff, v >> 8 & 0xff, v & 0xff));
    // The strict comparison keeps the lower index when two entries are equally near.
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

std::string Sequence(std::string_view params) {
  // "\x1b[m" without parameters is a reset, so an empty list must give no sequence at all.
  if (params.empty()) return {};
  std::string out = "\x1b[";
  out.append(params);
  out += 'm';
  return out;
}

void AppendParam(std::string& params, std::string_view param) {
  // An empty field between semicolons would be read as 0, a reset of everything set before it.
  if (param.empty()) return;
  if (!params.empty()) params += ';';
  params.append(param);
}

// `line` inside `open` ... reset; a reset inside the line would drop our style for the rest of
// it, so the style is reopened after each one.
std::string StyleLine(std::string_view line, std::string_view open) {
  if (open.empty() || line.empty()) return std::string(line);
  std::string out(open);
  out.reserve(open.size() + line.size() + kReset.size());
  // True while our style is in force. After a reset it is false, and `open` is written again only
  // once more text follows: "ab" reset "cd" becomes open "ab" reset open "cd" reset, while a line
  // that ends in its own reset gets no second one.
  bool active = true;
  size_t pos = 0;
  for (size_t esc = line.find("\x1b[", pos); esc != std::string_view::npos;
       esc = line.find("\x1b[", pos)) {
    size_t len = line.compare(esc, 4, kReset) == 0     ? 4
                 : line.compare(esc, 3, "\x1b[m") == 0 ? 3
                                                       : 0;
    // For any other sequence only its two leading bytes are passed over; the rest is copied with
    // the next piece. `active` is true by then, so `open` cannot land in the middle of the
    // sequence.
    size_t next = esc + (len > 0 ? len : 2);
    if (!active) out.append(open);
    out.append(line.substr(pos, next - pos));
    active = len == 0;
    pos = next;
  }
  if (pos < line.size()) {
    if (!active) out.append(open);
    out.append(line.substr(pos));
    active = true;
  }
  if (active) out.append(kReset);
  return out;
}

// Spaces painted with `open` (the background, if any).
std::string Blank(int count, std::string_view open) {
  std::string out;
  if (count <= 0) return out;
  out.append(open);
  out.append(static_cast<size_t>(count), ' ');
  if (!open.empty()) out.append(kReset);
  return out;
}

std::string Repeat(std::string_view piece, int count) {
  std::string out;
  // Without the clamp a negative count would turn into a huge size.
  out.reserve(piece.size() * static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) out.append(piece);
  return out;
}

// Unlike StyleLine this does not look for resets inside `text`, which suits the plain border
// pieces it is used for.
std::string Paint(std::string_view text, std::string_view open) {
  if (open.empty()) return std::string(text);
  std::string out(open);
  out.append(text);
  out.append(kReset);
  return out;
}

// Tabs as four spaces; "\r\n" as "\n", since a carriage return would send the cursor back over
// the padding and border.
std::string NormaliseBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') {
      out.append(4, ' ');
    } else if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      out += text[i];
    }
  }
  return out;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  size_t total = lines.size();
  for (const std::string& line : lines) total += line.size();
  std::string out;
  out.reserve(total);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out.append(lines[i]);
  }
  return out;
}

}  // namespace

ColorProfile ProfileFor(bool is_terminal, std::string_view term, std::string_view colorterm,
                        bool no_color) {
  // The refusals come first, so NO_COLOR wins over any COLORTERM. COLORTERM in turn wins over
  // TERM: "xterm-256color" with "truecolor" gives kTrueColor. A terminal that matches nothing is
  // taken to have 16 colours.
  if (no_color || !is_terminal || term.empty() || term == "dumb") return ColorProfile::kNone;
  if (EqualsIgnoreCase(colorterm, "truecolor") || EqualsIgnoreCase(colorterm, "24bit")) {
    return ColorProfile::kTrueColor;
  }
  if (term.find("256color") != std::string_view::npos) return ColorProfile::kAnsi256;
  return ColorProfile::kAnsi16;
}

ColorProfile DetectProfile(int fd) {
  auto env = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    // A string_view must not be built from a null pointer, so an unset variable becomes an empty
    // view; an empty NO_COLOR therefore counts as unset.
    return value == nullptr ? std::string_view() : std::string_view(value);
  };
  return ProfileFor(isatty(fd) == 1, env("TERM"), env("COLORTERM"), !env("NO_COLOR").empty());
}

Color Color::FromHex(std::string_view hex) {
  // Checking the length first also keeps hex[0] in range for an empty string.
  if (hex.size() != 7 && hex.size() != 4) return {};
  if (hex[0] != '#') return {};
  std::array<int, 6> digits{};
  for (size_t i = 0; i < 6; ++i) {
    // "#RGB" doubles each digit: "#F60" is "#FF6600".
    digits[i] = HexDigit(hex.size() == 7 ? hex[i + 1] : hex[i / 2 + 1]);
    if (digits[i] < 0) return {};
  }
  // For "#F60" the digits are 15, 15, 6, 6, 0, 0, so channel(2) is 6 * 16 + 6 = 102.
  auto channel = [&](size_t i) { return static_cast<uint8_t>(digits[i] * 16 + digits[i + 1]); };
  return Rgb(channel(0), channel(2), channel(4));
}

// Gives bare parameters without the escape bytes, so that Sgr can join them with others in one
// sequence.
std::string ColorParams(Color color, ColorProfile profile, bool background) {
  if (!color.set) return {};
  const char* layer = background ? "48" : "38";
  switch (profile) {
    case ColorProfile::kNone:
      return {};
    case ColorProfile::kTrueColor:
      return std::string(layer) + ";2;" + std::to_string(color.r) + ';' + std::to_string(color.g) +
             ';' + std::to_string(color.b);
    case ColorProfile::kAnsi256:
      return std::string(layer) + ";5;" + std::to_string(Nearest256(color));
    case ColorProfile::kAnsi16: {
      int index = Nearest16(color);
      // The bright colours 8..15 have codes of their own, 90..97 and 100..107. The base is 8 lower
      // because the whole index is added: index 9 as foreground gives 82 + 9 = 91.
      int base = index < 8 ? (background ? 40 : 30) : (background ? 100 - 8 : 90 - 8);
      return std::to_string(base + index);
    }
  }
  return {};
}

Style Style::Foreground(std::string_view hex) const {
  Style s = *this;
  // Text that FromHex rejects does not keep the earlier colour; a default Color replaces it.
  s.foreground_ = Color::FromHex(hex);
  return s;
}

Style Style::Background(std::string_view hex) const {
  Style s = *this;
  s.background_ = Color::FromHex(hex);
  return s;
}

Style Style::Bold(bool on) const {
  Style s = *this;
  s.bold_ = on;
  return s;
}

Style Style::Faint(bool on) const {
  Style s = *this;
  s.faint_ = on;
  return s;
}

Style Style::Italic(bool on) const {
  Style s = *this;
  s.italic_ = on;
  return s;
}

Style Style::Underline(bool on) const {
  Style s = *this;
  s.underline_ = on;
  return s;
}

Style Style::Padding(int all) const { return Padding(all, all, all, all); }

Style Style::Padding(int vertical, int horizontal) const {
  return Padding(vertical, horizontal, vertical, horizontal);
}

Style Style::Padding(int top, int right, int bottom, int left) const {
  Style s = *this;
  // Negative values are cut to 0 here because the vertical ones later become unsigned insert
  // counts.
  s.padding_ = {std::max(top, 0), std::max(right, 0), std::max(bottom, 0), std::max(left, 0)};
  return s;
}

Style Style::PaddingLeft(int columns) const {
  Style s = *this;
  s.padding_.left = std::max(columns, 0);
  return s;
}

Style Style::PaddingRight(int columns) const {
  Style s = *this;
  s.padding_.right = std::max(columns, 0);
  return s;
}

Style Style::Margin(int vertical, int horizontal) const {
  return Margin(vertical, horizontal, vertical, horizontal);
}

Style Style::Margin(int top, int right, int bottom, int left) const {
  Style s = *this;
  s.margin_ = {std::max(top, 0), std::max(right, 0), std::max(bottom, 0), std::max(left, 0)};
  return s;
}

Style Style::Width(int cells) const {
  Style s = *this;
  // The width includes the padding but not the border or margins, as Render takes only the padding
  // off to find the wrap width; 0 means not set.
  s.width_ = std::max(cells, 0);
  return s;
}

Style Style::MaxWidth(int cells) const {
  Style s = *this;
  // Unlike Width this limit covers the whole frame, border and margins included; 0 means no limit.
  s.max_width_ = std::max(cells, 0);
  return s;
}

Style Style::AlignHorizontal(Align align) const {
  Style s = *this;
  s.align_ = align;
  return s;
}

Style Style::Border(bool on) const {
  Style s = *this;
  s.border_ = on;
  return s;
}

Style Style::BorderForeground(std::string_view hex) const {
  Style s = *this;
  s.border_foreground_ = Color::FromHex(hex);
  return s;
}

int Style::HorizontalFrameSize() const {
  return padding_.left + padding_.right + (border_ ? 2 : 0) + margin_.left + margin_.right;
}

std::string Style::Sgr(ColorProfile profile) const {
  if (profile == ColorProfile::kNone) return {};
  std::string params;
  if (bold_) AppendParam(params, "1");
  if (faint_) AppendParam(params, "2");
  if (italic_) AppendParam(params, "3");
  if (underline_) AppendParam(params, "4");
  AppendParam(params, ColorParams(foreground_, profile, false));
  AppendParam(params, ColorParams(background_, profile, true));
  return Sequence(params);
}

// Puts the padding on first, so that alignment works on the padded width. `lines` and `widths`
// must change in step, since index i has to name the same line in both.
void Style::AddPaddingAndAlign(std::vector<std::string>& lines, std::vector<int>& widths, int width,
                               std::string_view spaces_open) const {
  if (padding_.left > 0 || padding_.right > 0) {
    for (size_t i = 0; i < lines.size(); ++i) {
      lines[i] = Blank(padding_.left, spaces_open) + lines[i] + Blank(padding_.right, spaces_open);
      widths[i] += padding_.left + padding_.right;
    }
  }
  // The rows above and below go in empty with width 0; the loop at the end fills them to the full
  // width with the background.
  lines.insert(lines.begin(), static_cast<size_t>(padding_.top), std::string());
  widths.insert(widths.begin(), static_cast<size_t>(padding_.top), 0);
  lines.insert(lines.end(), static_cast<size_t>(padding_.bottom), std::string());
  widths.insert(widths.end(), static_cast<size_t>(padding_.bottom), 0);
  // A single line without a set width stays as it is; anything else becomes a rectangle.
  if (lines.size() == 1 && width == 0) return;
  int target = std::max(*std::max_element(widths.begin(), widths.end()), width);
  for (size_t i = 0; i < lines.size(); ++i) {
    int gap = target - widths[i];
    if (gap <= 0) continue;
    // An odd gap leaves the extra cell on the right when centring: 5 splits into 2 and 3.
    int left = align_ == Align::kLeft ? 0 : align_ == Align::kRight ? gap : gap / 2;
    lines[i] = Blank(left, spaces_open) + lines[i] + Blank(gap - left, spaces_open);
    widths[i] = target;
  }
}

// Expects every line to be `width` cells wide already, otherwise the right side would be ragged.
// The frame grows by 2 cells, which the caller adds to its own width.
void Style::AddBorder(std::vector<std::string>& lines, int width, ColorProfile profile) const {
  std::string open = Sequence(ColorParams(border_foreground_, profile, false));
  std::string side = Paint("│", open);
  std::string rule = Repeat("─", width);
  for (std::string& line : lines) line = side + line + side;
  lines.insert(lines.begin(), Paint("╭" + rule + "╮", open));
  lines.push_back(Paint("╰" + rule + "╯", open));
}

// Margins are blanks without any style, so the background ends at the padding or border.
void Style::AddMargins(std::vector<std::string>& lines, int width) const {
  if (margin_.left > 0 || margin_.right > 0) {
    for (std::string& line : lines)
      line = Blank(margin_.left, {}) + line + Blank(margin_.right, {});
  }
  std::string blank = Blank(width + margin_.left + margin_.right, {});
  lines.insert(lines.begin(), static_cast<size_t>(margin_.top), blank);
  lines.insert(lines.end(), static_cast<size_t>(margin_.bottom), blank);
}

std::string Style::Render(std::string_view text, ColorProfile profile) const {
  std::string storage;
  if (text.find_first_of("\t\r") != std::string_view::npos) {
    storage = NormaliseBlanks(text);
    text = storage;
  }
  const int horizontal_padding = padding_.left + padding_.right;
  int set_width = width_;
  int wrap = set_width > 0 ? set_width - horizontal_padding : 0;
  if (max_width_ > 0) {
    // The cells left for the text once padding, border and margin are taken.
    const int room = std::max(max_width_ - HorizontalFrameSize(), 1);
    // Example: Width(80), Padding(0, 2), a border and MaxWidth(40). The frame takes 6, so room is
    // 34, set_width drops to 38 and wrap from 76 to 34; the border then brings the total to 40.
    if (set_width > room + horizontal_padding) set_width = room + horizontal_padding;
    // Without a set width, wrapping starts only when the text is wider than the room, so short
    // text keeps its own width.
    if (wrap > room || (wrap == 0 && DisplayWidth(text) > room)) wrap = room;
  }
  if (wrap != 0 || set_width > 0) {
    // `text` may point into `storage`, so it is set again once the wrapped result has replaced the
    // old contents.
    storage = Wrap(text, wrap);
    text = storage;
  }
  const std::string open = Sgr(profile);
  // Padding gets the background alone, so an underline does not run on through the blanks.
  const std::string spaces_open = Sequence(ColorParams(background_, profile, true));
  // These are views into `text`, so `storage` must stay unchanged until the lines are styled.
  std::vector<std::string_view> source = internal::SplitLines(text);
  std::vector<std::string> lines;
  std::vector<int> widths;
  lines.reserve(source.size() + padding_.top + padding_.bottom + margin_.top + margin_.bottom + 2);
  widths.reserve(lines.capacity());
  for (std::string_view line : source) {
    lines.push_back(StyleLine(line, open));
    // Measured on the line before styling, so the sequences added by StyleLine do not count.
    widths.push_back(DisplayWidth(line));
  }
  AddPaddingAndAlign(lines, widths, set_width, spaces_open);
  int width = *std::max_element(widths.begin(), widths.end());
  if (border_) {
    AddBorder(lines, width, profile);
    width += 2;
  }
  AddMargins(lines, width);
  return JoinLines(lines);
}

}  // namespace orvik::tui

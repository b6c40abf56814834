/*
 * Renders styled text blocks for the terminal and compares the exact bytes, from choosing a colour
 * profile to joining finished blocks side by side. Style applies colours, padding, borders and
 * margins, and leans on the same width, wrapping and truncation rules that are tested separately
 * further down. Widths are counted in terminal cells, not bytes or code points, so Vietnamese,
 * Chinese and emoji samples appear throughout. Most layout cases use the profile without colours
 * so that the expected text stays readable; the coloured ones check where escapes open and close.
 */
#include "tui/style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/layout.h"
#include "tui/width.h"

namespace orvik::tui {
namespace {

using P = ColorProfile;

// Vietnamese written with combining marks (decomposed), as pasted text often is.
const std::string kVietnamese = "Tie\u0302\u0301ng Vie\u0323\u0302t";

// The widths are measured with escapes still in place, so coloured blocks can be checked without
// stripping them first.
std::vector<int> LineWidths(const std::string& block) {
  std::vector<int> widths;
  for (std::string_view line : internal::SplitLines(block)) widths.push_back(DisplayWidth(line));
  return widths;
}

// Every line of `block` is `width` cells wide.
void ExpectRectangle(const std::string& block, int width) {
  // A failure prints the block without its escapes, which makes a crooked edge visible in the log.
  for (int w : LineWidths(block)) EXPECT_EQ(w, width) << StripAnsi(block);
}

TEST(ColorProfileTest, DecidedFromTerminalFacts) {
  struct Case {
    bool tty;
    const char* term;
    const char* colorterm;
    bool no_color;
    P want;
  };
  // The rows fix the order of the decisions. No terminal, NO_COLOR, or a "dumb" or empty TERM
  // rules colour out even when COLORTERM says truecolor. After that COLORTERM wins over TERM, as
  // plain "xterm" with "24bit" shows, then "256color" in TERM is looked for, and 16 colours remain
  // for the rest.
  const Case cases[] = {
      {true, "xterm-256color", "truecolor", false, P::kTrueColor},
      {true, "xterm", "24bit", false, P::kTrueColor},
      {true, "tmux-256color", "", false, P::kAnsi256},
      {true, "xterm", "", false, P::kAnsi16},
      {true, "linux", "", false, P::kAnsi16},
      {true, "dumb", "truecolor", false, P::kNone},
      {true, "", "truecolor", false, P::kNone},
      {true, "xterm-256color", "truecolor", true, P::kNone},
      {false, "xterm-256color", "truecolor", false, P::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileFor(c.tty, c.term, c.colorterm, c.no_color), c.want)
        << c.term << " / " << c.colorterm;
  }
}

TEST(StyleTest, ColoursAreLoweredToTheProfile) {
  struct Case {
    const char* hex;
    P profile;
    bool background;
    std::string params;  // empty: no escapes at all
  };
  // For 256 colours each channel goes to the nearest cube level out of 0, 95, 135, 175, 215 and
  // 255. #FF6F00 has channels 255, 111 and 0, which give steps 5, 1 and 0, so the index is 16 +
  // 36*5 + 6*1 + 0 = 202. #808080 is matched exactly by the grey ramp at 244. With 16 colours a
  // background code is the foreground code plus 10. A malformed colour is ignored, so the text
  // comes out plain.
  const Case cases[] = {
      {"#FF6F00", P::kTrueColor, false, "38;2;255;111;0"},
      {"#FF6F00", P::kAnsi256, false, "38;5;202"},
      {"#FF6F00", P::kAnsi16, false, "91"},
      {"#00E5FF", P::kTrueColor, false, "38;2;0;229;255"},
      {"#00E5FF", P::kAnsi256, false, "38;5;45"},
      {"#00E5FF", P::kAnsi16, false, "96"},
      {"#FFFFFF", P::kAnsi256, false, "38;5;231"},
      {"#808080", P::kAnsi256, false, "38;5;244"},  // the grey ramp beats the cube
      {"#000000", P::kAnsi16, false, "30"},
      {"#37474F", P::kTrueColor, true, "48;2;55;71;79"},
      {"#800000", P::kAnsi16, true, "41"},
      {"#ff0000", P::kAnsi16, true, "101"},
      {"#F60", P::kTrueColor, false, "38;2;255;102;0"},
      {"#FF6F00", P::kNone, false, ""},
      {"FF6F00", P::kTrueColor, false, ""},
      {"#GG0000", P::kTrueColor, false, ""},
  };
  for (const Case& c : cases) {
    Style style = c.background ? Style().Background(c.hex) : Style().Foreground(c.hex);
    std::string want = c.params.empty() ? "x" : "\x1b[" + c.params + "mx\x1b[0m";
    EXPECT_EQ(style.Render("x", c.profile), want) << c.hex << " profile " << int(c.profile);
  }
}

// The order of the codes is fixed and does not follow the order of the calls: Bold is called after
// the colours here, yet its 1 comes first.
TEST(StyleTest, AttributesComeBeforeColoursInOneSequence) {
  Style style =
      Style().Foreground("#FF6F00").Background("#37474F").Bold().Faint().Italic().Underline();
  EXPECT_EQ(style.Render("x", P::kTrueColor), "\x1b[1;2;3;4;38;2;255;111;0;48;2;55;71;79mx\x1b[0m");
  EXPECT_EQ(Style().Bold().Render("x", P::kAnsi16), "\x1b[1mx\x1b[0m");
}

// The border and wrapping still take effect with this profile; only the escapes must be gone,
// including those for the border's own colour.
TEST(StyleTest, NoneProfileWritesNoEscapes) {
  Style style = Style()
                    .Foreground("#FF6F00")
                    .Background("#37474F")
                    .Bold()
                    .Border()
                    .BorderForeground("#78909C")
                    .Padding(1, 2)
                    .Width(20);
  std::string out = style.Render("some text\nthat wraps around the width", P::kNone);
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

// The widest line, "bc", makes the block two cells wide. So "a" gets one blank after its reset,
// and the empty line gets two.
TEST(StyleTest, EachLineIsStyledOnItsOwn) {
  // Escapes close at every line end; an empty line gets no escapes, only its blank fill.
  EXPECT_EQ(Style().Bold().Render("a\n\nbc", P::kAnsi16), "\x1b[1ma\x1b[0m \n  \n\x1b[1mbc\x1b[0m");
  // A reset inside the text would end our colour early: it is reopened.
  std::string white = "\x1b[38;2;255;255;255m";
  EXPECT_EQ(Style().Foreground("#FFFFFF").Render("a\x1b[1mX\x1b[0mb", P::kTrueColor),
            white + "a\x1b[1mX\x1b[0m" + white + "b\x1b[0m");
}

// A tab becomes four blanks and the carriage return is dropped. The first line is then six cells
// wide, and "c" is filled up to match.
TEST(StyleTest, TabsAndCarriageReturnsAreNormalised) {
  EXPECT_EQ(Style().Render("a\tb\r\nc", P::kNone), "a    b\nc     ");
}

TEST(StyleTest, PaddingMakesARectangle) {
  EXPECT_EQ(Style().Padding(1, 2).Render("ab\ncdef", P::kNone),
            "        \n"
            "  ab    \n"
            "  cdef  \n"
            "        ");
  EXPECT_EQ(Style().PaddingLeft(4).Render("x", P::kNone), "    x");
  // Four values go clockwise from the top, as in CSS: top, right, bottom, left. Here that gives
  // three blanks before the text and one after.
  EXPECT_EQ(Style().Padding(0, 1, 0, 3).Render("x", P::kNone), "   x ");
  // Padding takes the background colour (a status bar), separately from the text.
  std::string bg = "\x1b[48;2;55;71;79m";
  EXPECT_EQ(Style().Background("#37474F").Padding(0, 1).Render("hi", P::kTrueColor),
            bg + " \x1b[0m" + bg + "hi\x1b[0m" + bg + " \x1b[0m");
}

// Centring "abc" in ten cells leaves seven spare, three on the left and four on the right. At
// width 8 "hello big" needs nine cells, so it breaks after "hello".
TEST(StyleTest, WidthAlignsAndWraps) {
  EXPECT_EQ(Style().Width(10).Render("abc", P::kNone), "abc       ");
  EXPECT_EQ(Style().Width(10).AlignHorizontal(Align::kCenter).Render("abc", P::kNone),
            "   abc    ");
  EXPECT_EQ(Style().Width(10).AlignHorizontal(Align::kRight).Render("abc", P::kNone), "       abc");
  EXPECT_EQ(Style().Width(8).Render("hello big world", P::kNone),
            "hello   \n"
            "big     \n"
            "world   ");
  // The width includes the padding, so the text wraps inside it.
  EXPECT_EQ(Style().Width(9).Padding(0, 2).Render("ab cd ef", P::kNone),
            "  ab cd  \n"
            "  ef     ");
  // Display width, not bytes: five Vietnamese letters with marks fill five cells.
  EXPECT_EQ(Style().Width(6).Render("Vie\u0323\u0302t", P::kNone), "Vie\u0323\u0302t  ");
}

// A cap on the whole block: a block that fits keeps its own width, a wider one wraps inside its
// border, and a set width larger than the cap is cut down.
TEST(StyleTest, MaxWidthCapsTheBlockBorderIncluded) {
  // The border and the side padding take four cells together. A cap of 9 therefore leaves five for
  // text, just enough for "ab cd", and a cap of 8 leaves four even though Width asks for 30.
  const Style box = Style().Border().Padding(0, 1);
  EXPECT_EQ(box.MaxWidth(20).Render("ab cd", P::kNone), box.Render("ab cd", P::kNone));
  EXPECT_EQ(box.MaxWidth(9).Render("ab cd ef", P::kNone),
            "╭───────╮\n"
            "│ ab cd │\n"
            "│ ef    │\n"
            "╰───────╯");
  EXPECT_EQ(box.Width(30).MaxWidth(8).Render("abc", P::kNone),
            "╭──────╮\n"
            "│ abc  │\n"
            "╰──────╯");
  // Zero means no cap, not an empty block.
  EXPECT_EQ(Style().MaxWidth(0).Render("a long line", P::kNone), "a long line");
}

// Without a set width the lines are centred within the widest one. "a" has three spare cells in a
// width of four, so one goes left and two go right.
TEST(StyleTest, CentringPutsTheOddCellOnTheRight) {
  EXPECT_EQ(Style().AlignHorizontal(Align::kCenter).Render("abcd\na\nab", P::kNone),
            "abcd\n"
            " a  \n"
            " ab ");
}

// The Vietnamese line is the widest at ten cells, although it has more code points because of the
// combining marks. The Chinese line has fewer characters than cells. A frame filled by bytes or
// code points would be crooked on both.
TEST(StyleTest, BorderBoxesMixedScripts) {
  const std::string text = "Xin chào\n" + kVietnamese + "\n中文 ok";
  EXPECT_EQ(Style().Border().Padding(0, 1).Render(text, P::kNone),
            "╭────────────╮\n"
            "│ Xin chào   │\n"
            "│ " +
                kVietnamese +
                " │\n"
                "│ 中文 ok    │\n"
                "╰────────────╯");
  std::string coloured = Style()
                             .Border()
                             .BorderForeground("#FF6F00")
                             .Foreground("#FFFFFF")
                             .Padding(1, 2)
                             .AlignHorizontal(Align::kCenter)
                             .Render(text, P::kTrueColor);
  // Three lines of text, two of padding and two of border make seven. The width is 10 + 4 + 2 = 16
  // cells.
  EXPECT_EQ(LineWidths(coloured).size(), 7u);
  ExpectRectangle(coloured, 16);
  EXPECT_TRUE(coloured.starts_with("\x1b[38;2;255;111;0m╭─")) << coloured;
}

TEST(StyleTest, MarginsSurroundTheBorder) {
  EXPECT_EQ(Style().Margin(1, 2).Border().Render("x", P::kNone),
            "       \n"
            "  ╭─╮  \n"
            "  │x│  \n"
            "  ╰─╯  \n"
            "       ");
  // Both sides count: two cells of border, four of padding and six of margin.
  EXPECT_EQ(Style().Border().Padding(1, 2).Margin(0, 3).HorizontalFrameSize(), 12);
}

// Each setter returns a changed copy. A shared base style can therefore be extended in one place
// without altering it elsewhere.
TEST(StyleTest, StylesAreValues) {
  const Style base = Style().Foreground("#FF6F00");
  const Style bold = base.Bold();
  EXPECT_EQ(base.Render("x", P::kAnsi256), "\x1b[38;5;202mx\x1b[0m");
  EXPECT_EQ(bold.Render("x", P::kAnsi256), "\x1b[1;38;5;202mx\x1b[0m");
}

TEST(DisplayWidthTest, CountsTerminalCells) {
  struct Case {
    std::string text;
    int width;
  };
  // Escapes and hyperlink targets take no cells. Code points that form one visible character are
  // measured together, so the family of three emoji is two cells wide, not six. An invalid byte
  // still counts as one cell.
  const Case cases[] = {
      {"", 0},
      {"plain", 5},
      {"\x1b[1;38;2;255;111;0mbold\x1b[0m", 4},
      {"\x1b]8;;https://x.dev\x1b\\link\x1b]8;;\x1b\\", 4},  // hyperlink
      {"Tiếng Việt", 10},                                    // precomposed
      {kVietnamese, 10},                                     // combining marks
      {"中文", 4},
      {"╭─╮│", 4},
      {"👍", 2},
      {"👨\u200d👩\u200d👧", 2},  // one family emoji
      {"🇻🇳", 2},               // a flag: two regional indicators
      {"\u2764\ufe0f", 2},     // heart in emoji presentation
      {"a\nbcd\nef", 3},       // the widest line
      {"\xff", 1},             // not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

// The reset without a number, "\x1b[m", has to be recognised as well.
TEST(DisplayWidthTest, StripAnsiKeepsOnlyText) {
  EXPECT_EQ(StripAnsi("\x1b[1mA\x1b[0m\x1b[38;5;45mB\x1b[mC"), "ABC");
}

// The second Chinese character would end at cell four, so a limit of 3 gives a result only two
// cells wide. An accent stays with its letter because it takes no cell of its own.
TEST(TruncateTest, CutsAtClusterBoundaries) {
  EXPECT_EQ(Truncate("中文字", 3), "中");
  EXPECT_EQ(Truncate("e\u0301x", 1), "e\u0301");
  EXPECT_EQ(Truncate("abc", 5), "abc");
  // An open colour is closed after the cut.
  EXPECT_EQ(Truncate("\x1b[31mabcdef\x1b[0m", 3), "\x1b[31mabc\x1b[0m");
}

// The space at a break is dropped, while leading blanks and empty lines are kept. With three cells
// per line two Chinese characters do not fit, so each gets its own line.
TEST(WrapTest, BreaksAtSpacesThenInsideLongWords) {
  EXPECT_EQ(Wrap("the quick brown fox", 10), "the quick\nbrown fox");
  EXPECT_EQ(Wrap("abcdefghij", 4), "abcd\nefgh\nij");
  EXPECT_EQ(Wrap("中文中文", 3), "中\n文\n中\n文");
  EXPECT_EQ(Wrap("a b\n\ncd", 5), "a b\n\ncd");
  EXPECT_EQ(Wrap("  indented text", 20), "  indented text");
}

// The colour is closed before the line break and opened again after it. Otherwise a border or a
// neighbouring block placed beside the line would take on the colour.
TEST(WrapTest, ReopensColoursOnTheNextLine) {
  EXPECT_EQ(Wrap("\x1b[31mab cd\x1b[0m", 2), "\x1b[31mab\x1b[0m\n\x1b[31mcd\x1b[0m");
}

TEST(JoinTest, HorizontalPadsEachBlockToItsWidth) {
  EXPECT_EQ(JoinHorizontal(VAlign::kTop, {"a\nb\nc", "XX\nY"}), "aXX\nbY \nc  ");
  EXPECT_EQ(JoinHorizontal(VAlign::kBottom, {"a\nb\nc", "XX\nY"}), "a  \nbXX\ncY ");
  // The single line has three spare rows to share: one goes above and two below, the same rounding
  // as for centring across.
  EXPECT_EQ(JoinHorizontal(VAlign::kMiddle, {"1\n2\n3\n4", "X"}), "1 \n2X\n3 \n4 ");
  EXPECT_EQ(JoinHorizontal(VAlign::kTop, {"中\nab c", "|"}), "中  |\nab c ");
  const std::vector<std::string> blocks = {"ab", "c\nd"};
  EXPECT_EQ(JoinHorizontal(VAlign::kTop, blocks), "abc\n  d");
}

// The tall box is three cells by five lines and the wide one eleven by three. The missing two
// lines are filled with eleven blanks, which keeps all five lines at 14 cells.
TEST(JoinTest, BorderedBlocksOfDifferentHeightsStayStraight) {
  std::string tall = Style().Border().BorderForeground("#78909C").Render("a\nb\nc", P::kAnsi256);
  std::string wide = Style().Border().Render("wide 中文", P::kAnsi256);
  std::string joined = JoinHorizontal(VAlign::kTop, {tall, wide});
  EXPECT_EQ(LineWidths(joined).size(), 5u);
  ExpectRectangle(joined, 3 + 11);
  EXPECT_EQ(StripAnsi(joined),
            "╭─╮╭─────────╮\n"
            "│a││wide 中文│\n"
            "│b│╰─────────╯\n"
            "│c│           \n"
            "╰─╯           ");
}

TEST(JoinTest, VerticalAndPlacement) {
  EXPECT_EQ(JoinVertical(Align::kLeft, {"abc", "a"}), "abc\na  ");
  EXPECT_EQ(JoinVertical(Align::kCenter, {"abcd", "a"}), "abcd\n a  ");
  EXPECT_EQ(JoinVertical(Align::kRight, {"abc", "中"}), "abc\n 中");
  EXPECT_EQ(PlaceHorizontal(7, Align::kCenter, "abc\n中"), "  abc  \n  中   ");
  // A block already wider than the given width is returned whole, not cut.
  EXPECT_EQ(PlaceHorizontal(2, Align::kRight, "abc"), "abc");
}

}  // namespace
}  // namespace orvik::tui

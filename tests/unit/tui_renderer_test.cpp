/*
 * Checks the terminal bytes that turn one drawn frame into the next. FrameLines cuts a view into
 * lines that fit the window, DiffFrame gives the escape codes that change the old lines into the
 * new ones, and InlineRenderer remembers its last frame between calls. The diffs rest on one rule:
 * the cursor stands on the last old line before them and on the last new line after them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tui/renderer.h"

namespace orvik::tui {
namespace {

using Lines = std::vector<std::string>;

struct DiffCase {
  const char* name;
  Lines old_lines;
  Lines new_lines;
  std::string want;
};

TEST(RendererTest, DiffFrameRewritesOnlyChangedLines) {
  // Row moves count from the last old line. With four rows where 0 and 2 change, the cursor goes
  // up 3, writes X, goes down 2, writes Y and goes down 1 to row 3. Added lines use \r\n because a
  // cursor-down code can't scroll the screen.
  const std::vector<DiffCase> cases = {
      {"same frame writes nothing", {"a", "b"}, {"a", "b"}, ""},
      {"first frame written from the cursor", {}, {"a", "b"}, "a\r\nb"},
      {"last line changed", {"a", "b"}, {"a", "X"}, "\r\x1b[2KX"},
      {"middle line changed, cursor back to the last line",
       {"a", "b", "c"},
       {"a", "X", "c"},
       "\r\x1b[1A\x1b[2KX\r\x1b[1B"},
      {"first of four changed",
       {"a", "b", "c", "d"},
       {"X", "b", "c", "d"},
       "\r\x1b[3A\x1b[2KX\r\x1b[3B"},
      {"two separate lines changed",
       {"a", "b", "c", "d"},
       {"X", "b", "Y", "d"},
       "\r\x1b[3A\x1b[2KX\r\x1b[2B\x1b[2KY\r\x1b[1B"},
      {"line added", {"a", "b"}, {"a", "b", "c"}, "\r\nc"},
      {"line changed and two added", {"a", "b"}, {"a", "X", "c", "d"}, "\r\x1b[2KX\r\nc\r\nd"},
      {"line removed", {"a", "b", "c"}, {"a", "b"}, "\r\x1b[J\r\x1b[1A"},
      {"shrunk to one changed line",
       {"a", "b", "c"},
       {"X"},
       "\r\x1b[2A\x1b[2KX\r\x1b[1B\x1b[J\r\x1b[1A"},
      {"line emptied", {"a", "b"}, {"a", ""}, "\r\x1b[2K"},
  };
  for (const DiffCase& c : cases) {
    EXPECT_EQ(DiffFrame(c.old_lines, c.new_lines), c.want) << c.name;
  }
}

TEST(RendererTest, OneChangedLineCostsLittleInATallFrame) {
  Lines old_lines(30, "│ some unchanged text of a wizard screen │");
  Lines new_lines = old_lines;
  new_lines[12] = "│ > Acme█                                  │";
  const std::string bytes = DiffFrame(old_lines, new_lines);
  // The last row is 29, so row 12 is 29 - 12 = 17 up and 17 down again.
  EXPECT_EQ(bytes, "\r\x1b[17A\x1b[2K" + new_lines[12] + "\r\x1b[17B");
}

TEST(RendererTest, FrameLinesSplitsClipsAndKeepsTheBottom) {
  // A width or height of 0 means no limit.
  EXPECT_EQ(FrameLines("a\nb\r\nc", 0, 0), (Lines{"a", "b", "c"}));
  EXPECT_EQ(FrameLines("", 0, 0), (Lines{""}));
  EXPECT_EQ(FrameLines("a\n", 0, 0), (Lines{"a", ""}));
  EXPECT_EQ(FrameLines("hello\nhi", 3, 0), (Lines{"hel", "hi"}));
  EXPECT_EQ(FrameLines("1\n2\n3\n4", 0, 2), (Lines{"3", "4"}));
  // Colours take no cells, and a cut line closes the colour it left open.
  EXPECT_EQ(FrameLines("\x1b[31mhello\x1b[0m", 3, 0), (Lines{"\x1b[31mhel\x1b[0m"}));
  EXPECT_EQ(FrameLines("\x1b[31mhi\x1b[0m", 3, 0), (Lines{"\x1b[31mhi\x1b[0m"}));
  // Wide characters take two cells; one that would straddle the edge is left out.
  EXPECT_EQ(FrameLines("\xe4\xb8\xad\xe6\x96\x87", 3, 0), (Lines{"\xe4\xb8\xad"}));
  // The combining dot takes no cell, so the text fits in four.
  EXPECT_EQ(FrameLines("Vie\xcc\xa3t", 4, 0), (Lines{"Vie\xcc\xa3t"}));
}

TEST(RendererTest, InlineRendererDrawsDiffsAndLeavesTheLastFrame) {
  InlineRenderer renderer;
  EXPECT_EQ(renderer.Render("title\n> a"), "title\r\n> a");
  EXPECT_EQ(renderer.Render("title\n> a"), "");
  EXPECT_EQ(renderer.Render("title\n> ab"), "\r\x1b[2K> ab");
  EXPECT_EQ(renderer.Finish(), "\r\n");
  // After Finish the next frame starts afresh below.
  EXPECT_EQ(renderer.Render("x"), "x");
}

TEST(RendererTest, InlineRendererRepaintsAfterResizeAndClearsAnEmptyFinalView) {
  InlineRenderer renderer;
  renderer.SetSize(80, 24);
  EXPECT_EQ(renderer.Render("one\ntwo\nthree"), "one\r\ntwo\r\nthree");
  renderer.SetSize(4, 24);
  // A new width drops the diff: the cursor goes up 2 rows, clears from there and writes the whole
  // frame again.
  EXPECT_EQ(renderer.Render("one\ntwo\nthree"), "\r\x1b[2A\x1b[Jone\r\ntwo\r\nthre");
  EXPECT_EQ(renderer.Render(""), "\r\x1b[2A\x1b[2K\r\x1b[1B\x1b[J\r\x1b[1A");
  // The last frame is one empty line, so no line break is needed to leave it.
  EXPECT_EQ(renderer.Finish(), "\r");
}

}  // namespace
}  // namespace orvik::tui

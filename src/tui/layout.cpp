/*
 * Lines up blocks of text by padding them with spaces. Each text is split into lines and measured
 * in display cells, not bytes, then the output is built line by line, with AppendPlaced dividing
 * the spare cells. The public overloads only turn their arguments into views for the shared
 * helpers. Those views point into the caller's strings, which must stay alive until the result is
 * built.
 */
#include "tui/layout.h"

#include <algorithm>
#include <span>

#include "tui/width.h"

namespace orvik::tui {
namespace internal {

// A trailing newline yields one more, empty line: "a\n" gives "a" and "".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (true) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      return lines;
    }
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
}

// Without the check, a negative count would convert to a huge size_t.
void AppendSpaces(std::string& out, int count) {
  if (count > 0) out.append(static_cast<size_t>(count), ' ');
}

}  // namespace internal

namespace {

using internal::AppendSpaces;
using internal::SplitLines;

// Appends `line` (of display width `width`) placed within `target` cells.
void AppendPlaced(std::string& out, std::string_view line, int width, int target, Align align) {
  // Clamped at 0, so a line wider than target is written whole, without padding. A gap of 5 when
  // centred puts 2 spaces left and 3 right.
  int gap = std::max(target - width, 0);
  int left = align == Align::kLeft ? 0 : align == Align::kRight ? gap : gap / 2;
  AppendSpaces(out, left);
  out.append(line);
  AppendSpaces(out, gap - left);
}

// widths[i] belongs to lines[i], and width is the largest of them; keeping both avoids measuring a
// line again while padding.
struct Block {
  std::vector<std::string_view> lines;
  std::vector<int> widths;
  int width = 0;
};

Block Measure(std::string_view text) {
  Block block{.lines = SplitLines(text)};
  block.widths.reserve(block.lines.size());
  for (std::string_view line : block.lines) {
    block.widths.push_back(DisplayWidth(line));
    block.width = std::max(block.width, block.widths.back());
  }
  return block;
}

size_t TotalSize(std::span<const std::string_view> blocks) {
  size_t total = 0;
  for (std::string_view block : blocks) total += block.size();
  return total;
}

std::string JoinHorizontalViews(VAlign align, std::span<const std::string_view> texts) {
  std::vector<Block> blocks;
  blocks.reserve(texts.size());
  size_t height = 0;
  for (std::string_view text : texts) {
    blocks.push_back(Measure(text));
    height = std::max(height, blocks.back().lines.size());
  }
  std::string out;
  // Only an estimate: padding beyond it makes the string grow, not fail.
  out.reserve(TotalSize(texts) + height * 8);
  for (size_t row = 0; row < height; ++row) {
    if (row > 0) out += '\n';
    for (const Block& block : blocks) {
      // Cannot wrap below zero, since height is the maximum over the blocks. With 3 extra rows,
      // kMiddle puts 1 above and 2 below.
      size_t extra = height - block.lines.size();
      size_t top = align == VAlign::kTop ? 0 : align == VAlign::kBottom ? extra : extra / 2;
      if (row < top || row >= top + block.lines.size()) {
        // Rows outside the block still take its full width, or the blocks to the right would shift
        // left.
        AppendSpaces(out, block.width);
      } else {
        AppendPlaced(out, block.lines[row - top], block.widths[row - top], block.width,
                     Align::kLeft);
      }
    }
  }
  return out;
}

std::string JoinVerticalViews(Align align, std::span<const std::string_view> texts) {
  std::vector<Block> blocks;
  blocks.reserve(texts.size());
  int width = 0;
  for (std::string_view text : texts) {
    blocks.push_back(Measure(text));
    width = std::max(width, blocks.back().width);
  }
  std::string out;
  out.reserve(TotalSize(texts) + 64);
  bool first = true;
  for (const Block& block : blocks) {
    for (size_t i = 0; i < block.lines.size(); ++i) {
      // The flag spans all blocks, so a newline also separates one block's last line from the next
      // block's first.
      if (!first) out += '\n';
      first = false;
      AppendPlaced(out, block.lines[i], block.widths[i], width, align);
    }
  }
  return out;
}

std::vector<std::string_view> Views(const std::vector<std::string>& blocks) {
  return {blocks.begin(), blocks.end()};
}

}  // namespace

std::string JoinHorizontal(VAlign align, std::initializer_list<std::string_view> blocks) {
  return JoinHorizontalViews(align, {blocks.begin(), blocks.size()});
}

std::string JoinHorizontal(VAlign align, const std::vector<std::string>& blocks) {
  return JoinHorizontalViews(align, Views(blocks));
}

std::string JoinVertical(Align align, std::initializer_list<std::string_view> blocks) {
  return JoinVerticalViews(align, {blocks.begin(), blocks.size()});
}

std::string JoinVertical(Align align, const std::vector<std::string>& blocks) {
  return JoinVerticalViews(align, Views(blocks));
}

std::string PlaceHorizontal(int width, Align align, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  bool first = true;
  for (std::string_view line : SplitLines(text)) {
    if (!first) out += '\n';
    first = false;
    // Each line is measured by itself, so centred lines of different widths start at different
    // columns: in 10 cells, a 4-cell line gets 3 spaces each side.
    AppendPlaced(out, line, DisplayWidth(line), width, align);
  }
  return out;
}

}  // namespace orvik::tui

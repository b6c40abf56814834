/*
 * Turns a view into the terminal bytes that replace the frame on screen. FrameLines cuts the view
 * to what fits, DiffFrame compares it with the lines kept from the last Render, and after a size
 * change Render erases and redraws the whole frame instead. Everything counts rows from the cursor
 * resting on the frame's last line, so the returned bytes must reach the terminal in order and
 * complete.
 */
#include "tui/renderer.h"

#include <algorithm>

#include "tui/utf8.h"

namespace orvik::tui {

namespace {

constexpr std::string_view kEraseLine = "\x1b[2K";
constexpr std::string_view kEraseBelow = "\x1b[J";

// Terminals treat a count of 0 as 1, so callers must pass n > 0.
std::string CursorUp(int n) { return "\x1b[" + std::to_string(n) + "A"; }
std::string CursorDown(int n) { return "\x1b[" + std::to_string(n) + "B"; }

// Moves the cursor to column 0 of `target`. Rows up to `last_old` exist on screen and are reached
// with cursor motions; rows below it are created with line feeds (which scroll when needed).
void MoveTo(std::string& out, int& row, int target, int last_old) {
  out += '\r';
  if (target < row) {
    out += CursorUp(row - target);
  } else if (target > row) {
    const int within = std::min(target, last_old) - row;
    if (within > 0) out += CursorDown(within);
    // With last_old 2, row 1 and target 4, the cursor moves down 1 to row 2 and two line feeds
    // then create rows 3 and 4.
    for (int r = std::max(row, last_old); r < target; ++r) out += '\n';
  }
  row = target;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> FrameLines(std::string_view view, int width, int height) {
  std::vector<std::string> lines;
  for (;;) {
    const std::size_t nl = view.find('\n');
    std::string_view line = view.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(width > 0 ? utf8::ClipLine(line, width) : std::string(line));
    if (nl == std::string_view::npos) break;
    view.remove_prefix(nl + 1);
  }
  if (height > 0 && lines.size() > static_cast<std::size_t>(height)) {
    lines.erase(lines.begin(), lines.end() - height);
  }
  return lines;
}

std::string DiffFrame(const std::vector<std::string>& old_lines,
                      const std::vector<std::string>& new_lines) {
  if (old_lines == new_lines) return "";
  if (old_lines.empty()) return JoinLines(new_lines);
  const int last_old = static_cast<int>(old_lines.size()) - 1;
  const int last_new = static_cast<int>(new_lines.size()) - 1;
  // When one frame is a prefix of the other, `first` is the shorter one's length: the loop below
  // then only appends lines, or does not run at all.
  const auto mismatch = std::ranges::mismatch(old_lines, new_lines);
  const int first = static_cast<int>(mismatch.in1 - old_lines.begin());

  std::string out;
  int row = last_old;
  for (int i = first; i <= last_new; ++i) {
    const bool existed = i <= last_old;
    if (existed && old_lines[i] == new_lines[i]) continue;
    MoveTo(out, row, i, last_old);
    if (existed) out += kEraseLine;
    out += new_lines[i];
  }
  if (last_new < last_old) {
    MoveTo(out, row, last_new + 1, last_old);
    out += kEraseBelow;
  }
  if (row != last_new) MoveTo(out, row, last_new, last_old);
  return out;
}

void InlineRenderer::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  repaint_ = true;
}

std::string InlineRenderer::Render(std::string_view view) {
  std::vector<std::string> lines = FrameLines(view, width_, height_);
  std::string out;
  if (repaint_ && !lines_.empty()) {
    out += '\r';
    // The way up is counted in the old frame's lines, since that is the frame the cursor still
    // rests on.
    if (lines_.size() > 1) out += CursorUp(static_cast<int>(lines_.size()) - 1);
    out += kEraseBelow;
    out += JoinLines(lines);
  } else {
    out = DiffFrame(lines_, lines);
  }
  repaint_ = false;
  lines_ = std::move(lines);
  return out;
}

std::string InlineRenderer::Finish() {
  const bool empty = lines_.empty() || (lines_.size() == 1 && lines_[0].empty());
  lines_.clear();
  return empty ? "\r" : "\r\n";
}

}  // namespace orvik::tui

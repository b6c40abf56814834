// Inline rendering: frames are drawn where the cursor is, below earlier output, without the
// alternate screen, and each new frame rewrites only the lines that changed. Between frames the
// cursor rests on the frame's last line; the program hides it while it runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvik::tui {

// The lines of a view: split at "\n" (a trailing "\r" dropped), each clipped to `width` cells and
// only the last `height` lines kept, since lines that wrap or scroll away could no longer be
// reached by moving the cursor up. A width or height of 0 means unknown: no limit.
std::vector<std::string> FrameLines(std::string_view view, int width, int height);

// The bytes that turn the screen showing `old_lines` (cursor on its last line) into `new_lines`
// (cursor on its last line): nothing when they are equal; otherwise the cursor moves up to the
// first changed line, changed lines are erased and rewritten, unchanged ones skipped, lines the
// new frame no longer has are cleared. With no old frame the new one is written from the cursor.
std::string DiffFrame(const std::vector<std::string>& old_lines,
                      const std::vector<std::string>& new_lines);

class InlineRenderer {
 public:
  // A new size redraws the whole frame next time (the terminal may have rewrapped the old one).
  void SetSize(int width, int height);
  // The bytes that show `view` in place of the previous frame.
  std::string Render(std::string_view view);
  // Called after the last Render: the bytes that put the cursor at the start of the line after
  // the frame so later output follows the view (for an empty last view, where the frame began).
  // The next Render starts a new frame there.
  std::string Finish();

 private:
  std::vector<std::string> lines_;
  int width_ = 0;
  int height_ = 0;
  bool repaint_ = false;
};

}  // namespace orvik::tui

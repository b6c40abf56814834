// Measuring and cutting terminal text by the cells it occupies. Every function here skips escape
// sequences (SGR colours and other CSI/OSC codes): they take no cell and are kept intact when text
// is cut or wrapped.
#pragma once

#include <string>
#include <string_view>

namespace orvik::tui {

// Cells taken by the widest line of `text` ("\n" separates lines). Counted per grapheme cluster:
// wide East Asian characters and emoji take 2, combining marks and control characters 0, box
// drawing and other narrow characters 1. Bytes that are not valid UTF-8 count 1 each.
int DisplayWidth(std::string_view text);

// `text` without its escape sequences.
std::string StripAnsi(std::string_view text);

// The longest prefix of the single line `text` that fits in `width` cells, never splitting a
// grapheme cluster. Escape sequences met before the cut are kept; if any colour was left open,
// a reset ("\x1b[0m") closes the result.
std::string Truncate(std::string_view text, int width);

// Word-wraps every line of `text` to at most `width` cells (at least 1). Breaks at spaces, which
// are dropped at the break; a word longer than the width is split between grapheme clusters.
// Existing line breaks stay. Colours open at a break are closed at the end of the line and
// reopened on the next one, so each line stands on its own.
std::string Wrap(std::string_view text, int width);

}  // namespace orvik::tui

// Placing rendered blocks of text next to, above and inside each other. A block is a text whose
// lines are separated by "\n"; widths are display widths (escape sequences take no cell).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::tui {

// Where a narrower line sits within a wider space.
enum class Align { kLeft, kCenter, kRight };

// Where a shorter block sits beside a taller one.
enum class VAlign { kTop, kMiddle, kBottom };

// Puts blocks side by side. Every line of a block is padded with spaces to that block's widest
// line, and shorter blocks get lines of spaces added according to `align` (an odd remainder goes
// below), so the columns stay straight.
std::string JoinHorizontal(VAlign align, std::initializer_list<std::string_view> blocks);
std::string JoinHorizontal(VAlign align, const std::vector<std::string>& blocks);

// Stacks blocks; every line is padded with spaces to the widest line of all blocks, placed by
// `align` (an odd remainder goes to the right).
std::string JoinVertical(Align align, std::initializer_list<std::string_view> blocks);
std::string JoinVertical(Align align, const std::vector<std::string>& blocks);

// Places each line of `text` on its own within `width` cells, padding with spaces (an odd
// remainder goes to the right); lines already wider stay as they are.
std::string PlaceHorizontal(int width, Align align, std::string_view text);

namespace internal {
// `text` split at "\n"; an empty text is one empty line.
std::vector<std::string_view> SplitLines(std::string_view text);
// Appends `count` spaces (none when count <= 0).
void AppendSpaces(std::string& out, int count);
}  // namespace internal

}  // namespace orvik::tui

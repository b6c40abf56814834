// The version banner: a framed, coloured block on a terminal, one plain line for scripts.
#pragma once

#include <string>
#include <string_view>

#include "tui/style.h"

namespace orvik::cli {

// The banner text. `terminal` picks the framed form (styled for `profile`; kNone gives the same
// layout without escapes); otherwise the plain line, which ignores `profile`. Both end in "\n".
std::string RenderVersionBanner(bool terminal, tui::ColorProfile profile);

// Writes the banner to standard output in one write: the framed form when standard output is a
// terminal, the plain line otherwise. Write errors are ignored.
void PrintVersion();

}  // namespace orvik::cli

// The product banner: the maker's logo above the slogan, website, maintainer, copyright and
// version. The version command draws it in a frame, the dashboard beside its table.
#pragma once

#include <string>
#include <string_view>

#include "tui/style.h"

namespace orvik::screens {

// The maker's logo: a line feed, then five lines of equal width spelling "CORVANE".
inline constexpr std::string_view kLogo =
    "\n"
    "  ____   ___    ____  __     __  _      _   _   _____ \n"
    " / ___| / _ \\  |  _ \\ \\ \\   / / / \\    | \\ | | | ____|\n"
    "| |    | | | | | |_) | \\ \\ / / / _ \\   |  \\| | |  _|  \n"
    "| |___ | |_| | |  _ <   \\ V / / ___ \\  | |\\  | | |___ \n"
    " \\____| \\___/  |_| \\_\\   \\_/ /_/   \\_\\ |_| \\_| |_____|";

// The logo, an empty line, then "Label: value" for the five product texts (`version` last),
// each line starting with `indent` blanks and ending in "\n", the values lined up from the
// third line on. Coloured with the theme for `profile`.
std::string DrawBanner(std::string_view version, int indent, tui::ColorProfile profile);

}  // namespace orvik::screens

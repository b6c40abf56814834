// The palette and the named styles shared by the setup wizard, the dashboard and the banner
// (which the version command prints too). Built once; styles are values, so drawing with one
// never changes it.
#pragma once

#include <string_view>

#include "tui/style.h"

namespace orvik::screens {

inline constexpr std::string_view kColorAccent = "#FF6F00";
inline constexpr std::string_view kColorPrimary = "#00E5FF";
inline constexpr std::string_view kColorSubtle = "#78909C";
inline constexpr std::string_view kColorText = "#FFFFFF";
inline constexpr std::string_view kColorError = "#FF5252";
inline constexpr std::string_view kColorSuccess = "#00E676";
inline constexpr std::string_view kColorPlaceholder = "#626262";  // an empty input's hint
inline constexpr std::string_view kColorStatusBar = "#37474F";    // the status bar's ground

struct Theme {
  tui::Style title;     // wizard and dashboard titles
  tui::Style prompt;    // prompts, highlighted entries, the banner's slogan and version
  tui::Style subtle;    // labels, hints, footers, rule and help lines
  tui::Style value;     // answer values
  tui::Style error;     // validation messages
  tui::Style marker;    // the "▸" markers
  tui::Style panel;     // step panel, details box
  tui::Style progress;  // "Progress: [" and the percentage
  tui::Style logo;      // the logo and the dashboard's column headings
  tui::Style frame;     // the version banner's frame and the dashboard's help box
};

// The named styles, created once on first use.
const Theme& GetTheme();

}  // namespace orvik::screens

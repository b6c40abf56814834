/*
 * Renders the logo, then draws a fixed table of five rows, each with its label, padding and value,
 * and picks the value's style by the row's accent flag; `indent` shifts the rows but not the logo.
 */
#include "screens/banner.h"

#include <array>

#include "config/settings.h"
#include "screens/theme.h"

namespace orvik::screens {
namespace {

struct BannerLine {
  std::string_view label;
  std::string_view gap;  // after the colon: it lines up the last three values, not the first two
  std::string_view value;
  bool accent;
};

}  // namespace

std::string DrawBanner(std::string_view version, int indent, tui::ColorProfile profile) {
  const std::array<BannerLine, 5> lines = {{
      {"Slogan", " ", config::settings::kBannerSlogan, true},
      {"Website", "    ", config::settings::kBannerWebsite, false},
      {"Maintainer", "  ", config::settings::kBannerMaintainer, false},
      {"Copyright", "   ", config::settings::kBannerCopyright, false},
      {"Version", "     ", version, true},
  }};
  const Theme& theme = GetTheme();
  std::string out = theme.logo.Render(kLogo, profile);
  out += "\n\n";
  for (const BannerLine& line : lines) {
    // `indent` must not be negative: as size_t it would become a huge count.
    out.append(static_cast<size_t>(indent), ' ');
    out += theme.subtle.Render(line.label, profile);
    out += ':';
    out += line.gap;
    out += (line.accent ? theme.prompt : theme.value).Render(line.value, profile);
    out += '\n';
  }
  return out;
}

}  // namespace orvik::screens

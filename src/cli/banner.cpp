#include "cli/banner.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "config/settings.h"
#include "platform/env.h"

namespace orvik::cli {
namespace {

constexpr const char* kLogoColor = "#FF6F00";
constexpr const char* kAccentColor = "#00E5FF";
constexpr const char* kValueColor = "#FFFFFF";
constexpr const char* kLabelColor = "#78909C";

struct BannerLine {
  std::string_view label;
  std::string_view gap;  // after the colon: it lines up the last three values, not the first two
  std::string_view value;
  bool accent;
};

std::string RenderFramed(tui::ColorProfile profile) {
  const tui::Style logo = tui::Style().Foreground(kLogoColor).Bold();
  const tui::Style accent = tui::Style().Foreground(kAccentColor).Bold();
  const tui::Style value = tui::Style().Foreground(kValueColor);
  const tui::Style label = tui::Style().Foreground(kLabelColor);
  const tui::Style frame = tui::Style().Border().BorderForeground(kLogoColor).Padding(1, 2);
  const std::array<BannerLine, 5> lines = {{
      {"Slogan", " ", config::settings::kBannerSlogan, true},
      {"Website", "    ", config::settings::kBannerWebsite, false},
      {"Maintainer", "  ", config::settings::kBannerMaintainer, false},
      {"Copyright", "   ", config::settings::kBannerCopyright, false},
      {"Version", "     ", config::kVersion, true},
  }};

  std::string body = logo.Render(kLogo, profile);
  body += "\n\n";
  for (const BannerLine& line : lines) {
    body += "  ";
    body += label.Render(line.label, profile);
    body += ':';
    body += line.gap;
    body += (line.accent ? accent : value).Render(line.value, profile);
    body += '\n';
  }
  std::string out = frame.Render(body, profile);
  out += '\n';
  return out;
}

std::string RenderPlain() {
  std::string out;
  out.reserve(128);
  out += "Version \"";
  out += config::kVersion;
  out += "\", Maintainer: \"";
  out += config::settings::kBannerMaintainer;
  out += "\", Copyright: \"";
  out += config::settings::kBannerCopyright;
  out += "\"\n";
  return out;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nothing sensible to do about a broken standard output
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string RenderVersionBanner(bool terminal, tui::ColorProfile profile) {
  return terminal ? RenderFramed(profile) : RenderPlain();
}

void PrintVersion() {
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  const tui::ColorProfile profile =
      terminal ? tui::DetectProfile(STDOUT_FILENO) : tui::ColorProfile::kNone;
  std::fflush(stdout);  // keep anything already buffered ahead of the banner
  WriteAll(STDOUT_FILENO, RenderVersionBanner(terminal, profile));
}

}  // namespace orvik::cli

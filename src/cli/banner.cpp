#include "cli/banner.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "config/settings.h"
#include "platform/console.h"
#include "platform/env.h"
#include "screens/banner.h"
#include "screens/theme.h"

namespace orvik::cli {
namespace {

std::string RenderFramed(tui::ColorProfile profile) {
  std::string out =
      screens::GetTheme().frame.Render(screens::DrawBanner(config::kVersion, 2, profile), profile);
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
  const bool terminal = StandardConsole().IsTerminal(ConsoleStream::kOutput);
  const tui::ColorProfile profile =
      terminal ? tui::DetectProfile(STDOUT_FILENO) : tui::ColorProfile::kNone;
  std::fflush(stdout);  // keep anything already buffered ahead of the banner
  WriteAll(STDOUT_FILENO, RenderVersionBanner(terminal, profile));
}

}  // namespace orvik::cli

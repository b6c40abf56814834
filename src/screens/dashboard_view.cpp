#include "screens/dashboard_view.h"

#include <fmt/format.h>
#include <time.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "screens/banner.h"
#include "screens/theme.h"
#include "tui/layout.h"
#include "tui/width.h"

namespace orvik::screens {
namespace {

using tui::ColorProfile;
using tui::Style;

constexpr std::string_view kTitle = "   ORVIK PROJECTS MANAGER (HUD VIEW)   ";
constexpr std::string_view kEmpty =
    "No registered projects found. Run 'orvik new <project_dir>' to create one.\n\n";
constexpr std::string_view kKeyLine =
    "[s] Start | [x] Stop | [r] Restart | [d] Unregister | [q] Quit\n";
constexpr int kRuleWidth = 90;
// Narrower than this, a path column is not worth folding into.
constexpr int kMinPathCells = 16;

Style Bold(std::string_view color) { return Style().Foreground(color).Bold(); }

// Styles `text` without its closing line ends and puts them back after. A styled block ending
// in "\n" would otherwise get one more line, padded to the block's width, which would push
// whatever follows it to the right (and leave an empty row in a bordered box).
std::string Draw(const Style& style, std::string_view text, ColorProfile profile) {
  size_t end = text.find_last_not_of('\n');
  end = end == std::string_view::npos ? 0 : end + 1;
  std::string out = style.Render(text.substr(0, end), profile);
  out.append(text.substr(end));
  return out;
}

// Pads to `width` cells; longer text stays whole.
std::string PadRight(std::string_view text, int width) {
  std::string out(text);
  tui::internal::AppendSpaces(out, width - tui::DisplayWidth(text));
  return out;
}

std::string TrimRight(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Cuts a plain line into a first piece of `first` cells and further pieces of `rest` cells,
// preferring to break after a "/" or a blank (so a folded path splits between its folders) as
// long as that keeps at least half of the piece. Always at least one piece.
std::vector<std::string> Fold(std::string_view text, int first, int rest) {
  std::vector<std::string> pieces;
  if (text.empty()) pieces.emplace_back();
  int limit = std::max(first, 1);
  while (!text.empty()) {
    std::string piece = tui::Truncate(text, limit);
    if (piece.empty()) piece = std::string(text.substr(0, 1));  // a cluster wider than the limit
    if (piece.size() < text.size()) {
      const size_t cut = piece.find_last_of("/ ");
      if (cut != std::string::npos && 2 * (cut + 1) >= piece.size()) piece.resize(cut + 1);
    }
    text.remove_prefix(piece.size());
    pieces.push_back(std::move(piece));
    limit = std::max(rest, 1);
  }
  return pieces;
}

int LineCount(std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

int Count(const DashboardModel& m) { return static_cast<int>(m.registry.projects.size()); }

enum class Title { kShown, kLeftOut };

std::string Row(const DashboardModel& m, int index, bool narrow) {
  const config::Project& project = m.registry.projects[static_cast<size_t>(index)];
  const std::string lead = PadRight(project.name, 18) + " " + PadRight(project.host_name, 25) +
                           " " + PadRight("isolated", 12) + " ";
  const std::string path = PadRight(project.path, 30);
  const bool selected = index == m.cursor;
  const std::string marker = selected ? GetTheme().marker.Render("▸ ", m.profile) : "  ";
  const Style style = selected ? Bold(kColorPrimary) : Style();
  if (!narrow || 2 + tui::DisplayWidth(lead + path) <= m.width) {
    return marker + style.Render(lead + path, m.profile) + "\n";
  }
  // Too wide: the path goes on below, under its own column and split between folders where it
  // can, instead of being cut off at the terminal's edge. Long names leave too little room for
  // that; then the whole row folds back to the left.
  int indent = 2 + tui::DisplayWidth(lead);
  std::vector<std::string> pieces;
  if (m.width - indent >= kMinPathCells) {
    pieces = Fold(TrimRight(path), m.width - indent, m.width - indent);
    pieces[0] = lead + pieces[0];
  } else {
    indent = 2;
    pieces = Fold(TrimRight(lead + path), m.width - indent, m.width - indent);
  }
  std::string out = marker + style.Render(pieces[0], m.profile) + "\n";
  for (size_t p = 1; p < pieces.size(); ++p) {
    out +=
        std::string(static_cast<size_t>(indent), ' ') + style.Render(pieces[p], m.profile) + "\n";
  }
  return out;
}

std::string Table(const DashboardModel& m, bool narrow) {
  const Theme& theme = GetTheme();
  std::string header = PadRight("Project Name", 20) + " " + PadRight("Host Name", 25) + " " +
                       PadRight("Mode", 12) + " " + PadRight("Path", 30);
  int rule_width = kRuleWidth;
  if (narrow) {
    header = TrimRight(header);
    rule_width = std::min(rule_width, m.width);
  }
  std::string rule;
  for (int i = 0; i < rule_width; ++i) rule += "─";
  std::string out = Draw(Bold(kColorAccent), header + "\n", m.profile);
  out += Draw(theme.subtle, rule + "\n", m.profile);

  for (int i = 0; i < Count(m); ++i) out += Row(m, i, narrow);
  return out;
}

std::string Details(const DashboardModel& m, bool narrow) {
  const config::Project& project = m.registry.projects[static_cast<size_t>(m.cursor)];
  std::string text = Draw(Bold(kColorPrimary), "▸ Details: " + project.name + "\n", m.profile);
  text += "  Host Name:    " + project.host_name + "\n";
  text += fmt::format("  Port:         {}\n", project.port);
  text += "  Architecture: isolated (production)\n";
  text += "  Created At:   " + FormatCreated(project.created) + "\n";
  if (project.apps.empty()) {
    text += "  Installed Apps: (no custom apps)\n";
  } else {
    text += "  Installed Apps: " + fmt::format("{}", fmt::join(project.apps, ", ")) + "\n";
  }
  text.pop_back();  // the last line's end closes the box's content rather than opening a line
  Style panel = GetTheme().panel;
  // The box wraps its lines instead of running off a narrow terminal.
  if (narrow && tui::DisplayWidth(text) + panel.HorizontalFrameSize() > m.width) {
    panel = panel.Width(std::max(m.width - 2, 8));
  }
  return panel.Render(text, m.profile);
}

std::string StatusBar(const DashboardModel& m, bool narrow) {
  Style style = Style()
                    .Foreground(m.loading ? kColorPrimary : kColorText)
                    .Background(kColorStatusBar)
                    .Padding(0, 1);
  const std::string text = m.loading ? "LOADING... " + m.status : m.status;
  if (narrow && tui::DisplayWidth(text) + style.HorizontalFrameSize() > m.width) {
    style = style.Width(std::max(m.width, 4));
  }
  return style.Render(text, m.profile);
}

std::string LeftColumn(const DashboardModel& m, bool narrow, Title title = Title::kShown) {
  const Theme& theme = GetTheme();
  std::string out;
  if (title == Title::kShown) out = Draw(theme.title, kTitle, m.profile) + "\n\n";
  if (Count(m) > 0) {
    out += Table(m, narrow) + "\n" + Details(m, narrow) + "\n\n";
  } else {
    out += Draw(theme.subtle, kEmpty, m.profile);
  }
  out += StatusBar(m, narrow) + "\n\n";
  out += Draw(theme.subtle, kKeyLine, m.profile);
  return out;
}

std::string RightColumn(const DashboardModel& m) {
  const Theme& theme = GetTheme();
  std::string out = DrawBanner(m.cli_version, 4, m.profile) + "\n";

  std::string help = Draw(Bold(kColorPrimary), "Quick Help:\n", m.profile);
  for (std::string_view line :
       {"  ▸ Select project using [↑/↓] or [k/j]\n", "  ▸ Press [s] to Start the project\n",
        "  ▸ Press [x] to Stop the project\n", "  ▸ Press [r] to Restart the project\n",
        "  ▸ Press [d] to Unregister a project\n", "  ▸ Press [q] to Quit the Dashboard"}) {
    help += Draw(theme.subtle, line, m.profile);
  }
  out += theme.frame.Width(48).Render(help, m.profile);
  return Draw(Style().PaddingLeft(4), out, m.profile);
}

}  // namespace

std::string FormatCreated(const Timestamp& created) {
  const time_t local = static_cast<time_t>(created.unix_seconds + created.offset_seconds);
  struct tm parts {};
  if (gmtime_r(&local, &parts) == nullptr) return "";
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// Side by side as long as both columns fit (or the width is unknown). A narrower terminal gets
// the right column below the left one, each line of the left column fitted to the width.
// The inline renderer keeps only the last screenful of a taller view, which would drop the
// table first; so when the terminal is too short, the right column (banner and help, which the
// key line already sums up) and then the title are left out instead.
std::string View(const DashboardModel& m) {
  const std::string right = RightColumn(m);
  bool narrow = false;
  std::string left = LeftColumn(m, narrow);
  std::string full;
  if (m.width <= 0 || tui::DisplayWidth(left) + tui::DisplayWidth(right) <= m.width) {
    full = tui::JoinHorizontal(tui::VAlign::kTop, {left, right});
  } else {
    narrow = true;
    left = LeftColumn(m, narrow);
    full = left + right;  // the left column ends in an empty line, where the right one begins
  }
  if (m.height <= 0 || LineCount(full) <= m.height) return full;
  if (LineCount(left) <= m.height) return left;
  return LeftColumn(m, narrow, Title::kLeftOut);
}

}  // namespace orvik::screens

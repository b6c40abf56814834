#include "screens/dashboard_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "platform/time.h"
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
    "No registered projects found. Run 'orvik new <project_dir>' to create one.";
constexpr std::string_view kKeyLine =
    "[s] Start | [x] Stop | [r] Restart | [d] Unregister | [q] Quit";
// The left column's narrowest: the key line's width.
constexpr int kMinLeftWidth = 62;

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

// Exactly `width` cells: padded, or cut with "…" as its last cell.
std::string Cell(std::string_view text, int width) {
  if (width <= 0) return "";
  if (tui::DisplayWidth(text) <= width) return PadRight(text, width);
  return PadRight(tui::Truncate(text, width - 1) + "…", width);
}

int LineCount(std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

int Count(const DashboardModel& m) { return static_cast<int>(m.registry.projects.size()); }

// `text` word-wrapped to `width` cells when it is wider; 0 is no limit.
std::string FitWidth(std::string_view text, int width) {
  if (width <= 0 || tui::DisplayWidth(text) <= width) return std::string(text);
  return tui::Wrap(text, width);
}

// What a short terminal leaves out, in this order, before the table gets fewer rows than it
// wishes: the right column, the title, the details box's blank lines above and below, the
// empty lines between the parts.
struct Parts {
  bool right = true;
  bool title = true;
  bool padding = true;
  bool gaps = true;
};
constexpr Parts kStages[] = {
    {true, true, true, true},    {false, true, true, true},    {false, false, true, true},
    {false, false, false, true}, {false, false, false, false},
};

// The table rows a short terminal gives way for, and the fewest lines it ever gets (one row
// between both markers).
constexpr int kWishedRows = 6;
constexpr int kMinTableLines = 3;
// The path column gets at least this much (or its longest path) before names and hosts are cut.
constexpr int kMinPathCells = 24;

// The table's column widths: the name column (the header's "Project Name" has two more cells,
// above the rows' markers), host, mode and path.
struct Columns {
  int name = 18;
  int host = 25;
  int mode = 12;
  int path = 4;
  int Width() const { return 2 + name + 1 + host + 1 + mode + 1 + path; }
};

// The widest of the project's `field` values.
template <typename Field>
int Widest(const DashboardModel& m, Field field) {
  int widest = 0;
  for (const config::Project& project : m.registry.projects) {
    widest = std::max(widest, tui::DisplayWidth(project.*field));
  }
  return widest;
}

// Takes up to `missing` cells from `column`, keeping `floor`; returns what is still missing.
int Shrink(int& column, int floor, int missing) {
  const int given = std::clamp(missing, 0, std::max(column - floor, 0));
  column -= given;
  return missing - given;
}

// Takes up to `missing` cells from the wider of name and host, cell by cell, keeping the
// floors; returns what is still missing.
int ShrinkWider(Columns& c, int name_floor, int host_floor, int missing) {
  while (missing > 0) {
    const int name_spare = c.name - name_floor, host_spare = c.host - host_floor;
    if (name_spare <= 0 && host_spare <= 0) break;
    --(host_spare >= name_spare ? c.host : c.name);
    --missing;
  }
  return missing;
}

// Wide enough for every cell when the terminal allows. Narrower, the path column gets
// kMinPathCells (or what its longest path needs) first: the other columns give their blank
// space (mode, host, name), then their text, the wider of name and host first, cut with "…".
// Then the path column takes what is left, and long names and hosts give way to it down to
// kNameCap and kHostCap.
Columns ColumnsFor(const DashboardModel& m, int width) {
  constexpr int kNameFloor = 10;  // "Project Name" less the marker's two cells
  constexpr int kHostFloor = 12;
  constexpr int kNameCap = 20;
  constexpr int kHostCap = 28;
  Columns c;
  const int names = Widest(m, &config::Project::name);
  const int hosts = Widest(m, &config::Project::host_name);
  const int paths = std::max(4, Widest(m, &config::Project::path));
  c.name = std::max(c.name, names);
  c.host = std::max(c.host, hosts);
  c.path = paths;
  if (width <= 0 || c.Width() <= width) return c;
  c.path = std::min(paths, kMinPathCells);
  int missing = c.Width() - width;
  missing = Shrink(c.mode, 8, missing);  // "isolated"
  missing = Shrink(c.host, std::max(hosts, kHostFloor), missing);
  missing = Shrink(c.name, std::max(names, kNameFloor), missing);
  ShrinkWider(c, kNameFloor, kHostFloor, missing);
  // The rest of the path comes from names and hosts longer than their caps.
  ShrinkWider(c, kNameCap, kHostCap, paths - c.path - (width - c.Width()));
  c.path = std::clamp(width - (c.Width() - c.path), 1, paths);
  return c;
}

// The rows the table shows: [first, end), and whether markers stand above and below them.
struct Window {
  int first = 0;
  int end = 0;
  bool above = false;
  bool below = false;
};

// A window of `lines` lines (markers included) that holds the selection, starting at `top` if
// it can and moving as little as it must, never leaving empty lines at the end.
Window TableWindow(int count, int cursor, int top, int lines) {
  if (lines >= count) return {0, count, false, false};
  lines = std::max(lines, kMinTableLines);
  auto rows_from = [&](int first) {
    int rows = lines - (first > 0 ? 1 : 0);
    if (first + rows < count) --rows;
    return rows;
  };
  cursor = std::clamp(cursor, 0, count - 1);
  int first = std::clamp(top, 0, count - 1);
  if (cursor < first) first = cursor;
  while (cursor >= first + rows_from(first)) ++first;
  while (first > 0 && first - 1 + rows_from(first - 1) >= count) --first;
  const int end = first + rows_from(first);
  return {first, end, first > 0, end < count};
}

std::string Marker(const DashboardModel& m, std::string_view arrow, int more, int width) {
  return Draw(GetTheme().subtle, Cell(fmt::format("  {} {} more", arrow, more), width) + "\n",
              m.profile);
}

std::string Row(const DashboardModel& m, int index, const Columns& c) {
  const config::Project& project = m.registry.projects[static_cast<size_t>(index)];
  const std::string cells = Cell(project.name, c.name) + " " + Cell(project.host_name, c.host) +
                            " " + Cell("isolated", c.mode) + " " + Cell(project.path, c.path);
  const bool selected = index == m.cursor;
  const std::string marker = selected ? GetTheme().marker.Render("▸ ", m.profile) : "  ";
  const Style style = selected ? Bold(kColorPrimary) : Style();
  return marker + style.Render(cells, m.profile) + "\n";
}

// The header, the rule and the rows in `window`.
std::string Table(const DashboardModel& m, const Columns& c, const Window& window) {
  const Theme& theme = GetTheme();
  const std::string header = Cell("Project Name", c.name + 2) + " " + Cell("Host Name", c.host) +
                             " " + Cell("Mode", c.mode) + " " + Cell("Path", c.path);
  std::string rule;
  for (int i = 0; i < c.Width(); ++i) rule += "─";
  std::string out = Draw(Bold(kColorAccent), header + "\n", m.profile);
  out += Draw(theme.subtle, rule + "\n", m.profile);
  if (window.above) out += Marker(m, "↑", window.first, c.Width());
  for (int i = window.first; i < window.end; ++i) out += Row(m, i, c);
  if (window.below) out += Marker(m, "↓", Count(m) - window.end, c.Width());
  return out;
}

std::string Details(const DashboardModel& m, int width, bool padding) {
  const config::Project& project = m.registry.projects[static_cast<size_t>(m.cursor)];
  std::string text = Draw(Bold(kColorPrimary), "▸ Details: " + project.name + "\n", m.profile);
  text += "  Host Name:    " + project.host_name + "\n";
  text += "  Path:         " + project.path + "\n";
  text += fmt::format("  Port:         {}\n", project.port);
  text += "  Architecture: isolated (production)\n";
  text += "  Created At:   " + FormatDateTime(project.created) + "\n";
  if (project.apps.empty()) {
    text += "  Installed Apps: (no custom apps)\n";
  } else {
    text += "  Installed Apps: " + fmt::format("{}", fmt::join(project.apps, ", ")) + "\n";
  }
  text.pop_back();  // the last line's end closes the box's content rather than opening a line
  Style panel = GetTheme().panel;
  if (!padding) panel = panel.Padding(0, 2);
  // The box wraps its lines (a long path) instead of running off the terminal.
  if (width > 0 && tui::DisplayWidth(text) + panel.HorizontalFrameSize() > width) {
    panel = panel.Width(std::max(width - 2, 8));
  }
  return panel.Render(text, m.profile);
}

std::string StatusBar(const DashboardModel& m, int width) {
  Style style = Style()
                    .Foreground(m.loading ? kColorPrimary : kColorText)
                    .Background(kColorStatusBar)
                    .Padding(0, 1);
  std::string text = m.status;
  if (m.loading) {
    text = "LOADING... " + text;
    if (m.interrupts == 1) {
      text += " (interrupting; ctrl+c again to kill)";
    } else if (m.interrupts > 1) {
      text += " (killing)";
    } else if (m.quit_after_action) {
      text += " (quitting when done)";
    }
  }
  if (width > 0 && tui::DisplayWidth(text) + style.HorizontalFrameSize() > width) {
    style = style.Width(std::max(width, 4));
  }
  return style.Render(text, m.profile);
}

// The left column within `width` cells (0: no limit), its table window `lines` high.
std::string LeftColumn(const DashboardModel& m, const Parts& parts, int width, int lines) {
  const Theme& theme = GetTheme();
  const std::string gap = parts.gaps ? "\n" : "";
  std::string out;
  if (parts.title) {
    const std::string title = Draw(theme.title, kTitle, m.profile);
    // Narrower than its box, the title is left out rather than broken.
    if (width <= 0 || tui::DisplayWidth(title) <= width) out = title + "\n" + gap;
  }
  if (Count(m) > 0) {
    const Window window = TableWindow(Count(m), m.cursor, m.top, lines);
    out += Table(m, ColumnsFor(m, width), lines > 0 ? window : Window{}) + gap;
    out += Details(m, width, parts.padding) + "\n" + gap;
  } else {
    out += Draw(theme.subtle, FitWidth(kEmpty, width) + "\n" + gap, m.profile);
  }
  out += StatusBar(m, width) + "\n" + gap;
  out += Draw(theme.subtle, FitWidth(kKeyLine, width), m.profile) + "\n";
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

// How the screen is laid out for the model's terminal.
struct Plan {
  Parts parts;
  bool beside = true;  // the right column (when shown) stands beside the left one
  int left_width = 0;  // 0: no limit
  int lines = 0;       // the table window's height
};

// Side by side when both columns fit at their narrowest (or the width is unknown); otherwise
// the right column goes below, when it fits the width. The inline renderer keeps only the last
// screenful of a taller view, which would drop the table first; so when the terminal is short
// the parts of kStages give way, one after the other, until the table gets the rows it wishes
// (it then takes every line left over), and past the last step it scrolls in what remains.
Plan PlanFor(const DashboardModel& m, const std::string& right) {
  const int count = Count(m);
  const int right_width = tui::DisplayWidth(right);
  const int right_lines = LineCount(right);
  Plan plan;
  plan.beside = m.width <= 0 || m.width >= kMinLeftWidth + right_width;
  const bool right_fits = plan.beside || m.width >= right_width;
  auto left_width = [&](const Parts& parts) {
    if (m.width <= 0) return 0;
    return parts.right && plan.beside ? m.width - right_width : m.width;
  };
  if (m.height <= 0) {
    plan.parts.right = right_fits;
    plan.left_width = left_width(plan.parts);
    plan.lines = count;
    return plan;
  }
  const int wished = std::min(count, kWishedRows);
  int available = 0;
  for (const Parts& parts : kStages) {
    if (parts.right && !right_fits) continue;
    plan.parts = parts;
    plan.left_width = left_width(parts);
    const int base = LineCount(LeftColumn(m, parts, plan.left_width, 0));
    if (!parts.right) {
      available = m.height - base;
    } else if (plan.beside) {
      available = right_lines <= m.height ? m.height - base : -1;
    } else {
      available = m.height - base - right_lines + 1;
    }
    if (available >= wished) break;
  }
  plan.lines = std::min(count, std::max(available, std::min(count, kMinTableLines)));
  return plan;
}

}  // namespace

// Cuts the lines still wider than `width`: only a terminal narrower than the table's and the
// boxes' narrowest has any.
std::string ClipLines(const std::string& view, int width) {
  if (width <= 0 || tui::DisplayWidth(view) <= width) return view;
  std::string out;
  bool first = true;
  for (std::string_view line : tui::internal::SplitLines(view)) {
    if (!first) out += '\n';
    first = false;
    out += tui::DisplayWidth(line) <= width ? std::string(line) : tui::Truncate(line, width);
  }
  return out;
}

std::string View(const DashboardModel& m) {
  const std::string right = RightColumn(m);
  const Plan plan = PlanFor(m, right);
  const std::string left = LeftColumn(m, plan.parts, plan.left_width, plan.lines);
  if (!plan.parts.right) return ClipLines(left, m.width);
  if (plan.beside) return tui::JoinHorizontal(tui::VAlign::kTop, {left, right});
  return left + right;  // the left column ends in an empty line, where the right one begins
}

int TableTop(const DashboardModel& m) {
  if (Count(m) == 0) return 0;
  const Plan plan = PlanFor(m, RightColumn(m));
  return TableWindow(Count(m), m.cursor, m.top, plan.lines).first;
}

}  // namespace orvik::screens

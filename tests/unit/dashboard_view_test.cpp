/*
 * Renders the dashboard as text from registries built in memory and checks what lands on which
 * line. A test builds a model, gives it a terminal size and key presses through Update, calls
 * View, then splits the string into lines and searches them for cells, markers and box borders.
 * Size messages and keys have to reach the model before View, because the string reflects the
 * state at that moment. Some tests pin exact columns, cutting, wrapping, scrolling and colours,
 * while a parameterised suite compares whole screens with golden files at several sizes.
 */
#include "screens/dashboard_view.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "config/registry.h"
#include "platform/time.h"
#include "screens/dashboard_update.h"
#include "support/golden.h"
#include "tui/width.h"

namespace orvik::screens {
namespace {

// The result is unwrapped without a check, so the texts passed in have to be valid RFC 3339 times.
Timestamp At(const char* text) { return ParseRFC3339(text).value(); }

// Three projects: one with apps, one without and with a long folder, one with a long host name.
// The view only reads the in-memory registry, so nothing touches the file here.
config::Registry ThreeProjects() {
  config::Registry registry;
  // The three times carry the offsets +07:00, Z and -05:00, so a time shown in its stored zone can
  // be told from one converted to UTC: gamma's 00:30 at -05:00 would read 05:30 in UTC. The
  // lengths matter too: gamma's 26-character host and beta's 35-character folder set the column
  // widths that RowsMarkerAndDetails expects.
  registry.projects = {
      config::Project{.name = "alpha",
                      .path = "/home/dev/erp/alpha",
                      .host_name = "alpha.localhost",
                      .port = 8080,
                      .apps = {"hrms", "crm"},
                      .created = At("2025-03-04T05:06:07.25+07:00")},
      config::Project{.name = "beta",
                      .path = "/srv/customers/beta-trading/erpnext",
                      .host_name = "beta.local",
                      .port = 8081,
                      .created = At("2024-12-31T23:59:59Z")},
      config::Project{.name = "gamma",
                      .path = "/opt/gamma",
                      .host_name = "erp.gamma-manufacturing.vn",
                      .port = 9000,
                      .apps = {"payments"},
                      .created = At("2026-01-01T00:30:00-05:00")},
  };
  return registry;
}

// Twelve projects, more than a short terminal's table holds: long names, hosts and folders among
// them, so narrow tables cut cells.
config::Registry TwelveProjects() {
  // The order is part of the tests: index 0 is acme, 5 farm, 6 garage, 7 hotel and 11 laundry, and
  // the scrolling and golden cases name projects by that position.
  static const char* const kNames[] = {"acme",    "bakery",  "cargo-logistics-international",
                                       "dental",  "estates", "farm",
                                       "garage",  "hotel",   "insurance-brokers",
                                       "joinery", "kiosk",   "laundry"};
  config::Registry registry;
  int i = 0;
  for (const char* name : kNames) {
    const std::string n = name;
    // Indices 2, 5, 8 and 11 get the long folder, so farm lives in
    // /srv/customers/farm/erpnext-production-stack while acme has the short /srv/erp/acme.
    const std::string folder =
        i % 3 == 2 ? "/srv/customers/" + n + "/erpnext-production-stack" : "/srv/erp/" + n;
    // Index 4, estates, alone gets the long host. Ports run from 8100 to 8111, and even indices
    // have one app while odd ones have none.
    registry.projects.push_back(config::Project{
        .name = n,
        .path = folder,
        .host_name = i == 4 ? "erp." + n + ".very-long-customer-domain.example" : n + ".localhost",
        .port = 8100 + i,
        .apps = i % 2 == 0 ? std::vector<std::string>{"hrms"} : std::vector<std::string>{},
        .created = At("2025-06-01T10:00:00Z")});
    ++i;
  }
  return registry;
}

// Blank lines are kept, but a final newline adds no line: "a\n\nb\n" gives "a", "" and "b".
// ExpectFits relies on this when it adds one line for the cursor.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line holding `needle`, or "" when none does.
std::string LineWith(const std::string& text, const std::string& needle) {
  // Searches from the top and stops at the first match. A host name also appears in the details
  // box, so the tests that look for a row by its host depend on the table being drawn above that
  // box.
  for (const std::string& line : Lines(text)) {
    if (line.find(needle) != std::string::npos) return line;
  }
  return "";
}

std::string Trimmed(std::string line) {
  // With no trailing blank this erases from the end and changes nothing. For a line of blanks
  // alone find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole line goes.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

class DashboardViewTest : public ::testing::Test {
 protected:
  // A width of 0 sends no size message, which leaves the terminal size unknown. A positive width
  // with height 0 still sends one, so the width is known and the height is not.
  DashboardModel Model(int width, int height = 0) {
    DashboardModel model = NewDashboardModel(registry_, "1.3.1");
    if (width > 0) Update(model, tui::WindowSizeMsg{width, height});
    return model;
  }

  // Tests that need other projects replace this before they call Model, which builds the dashboard
  // from it.
  config::Registry registry_ = ThreeProjects();
};

TEST_F(DashboardViewTest, RowsMarkerAndDetails) {
  DashboardModel model = Model(0);
  // Moves from alpha to beta, so the marker and the details are checked on a project other than
  // the one selected at the start.
  Update(model, tui::Key(tui::KeyType::kDown));
  const std::string view = View(model);

  // Columns as wide as their widest cell (the long host), so every row lines up.
  EXPECT_EQ(Trimmed(LineWith(view, "Project Name")),
            "Project Name         Host Name                  Mode         Path");
  // The dash takes several bytes in UTF-8, so the rule is appended piece by piece. Its 96 cells
  // are the columns added up: 21 for marker and name, 27 for the host, 13 for the mode and 35 for
  // the longest folder.
  std::string rule;
  for (int i = 0; i < 96; ++i) rule += "─";
  // A blank straight after 96 dashes shows that the rule ends with the table, and the next check
  // rejects a line that is exactly one dash longer.
  EXPECT_NE(LineWith(view, rule + " "), "");
  EXPECT_NE(LineWith(view, rule + "─"), rule + "─");
  // Only the start of a row is compared, because on a wide screen the banner and help can follow
  // on the same line.
  EXPECT_TRUE(LineWith(view, "alpha.localhost")
                  .starts_with("  alpha              alpha.localhost            isolated     "
                               "/home/dev/erp/alpha                "));
  EXPECT_TRUE(LineWith(view, "beta.local")
                  .starts_with("▸ beta               beta.local                 isolated     "
                               "/srv/customers/beta-trading/erpnext"));
  EXPECT_TRUE(LineWith(view, "erp.gamma")
                  .starts_with("  gamma              erp.gamma-manufacturing.vn isolated     "
                               "/opt/gamma"));

  // The needles start with the box's border and most end in a blank, which ties them to the
  // details box and to the complete value: "8081 " would not match 80810.
  EXPECT_NE(LineWith(view, "│  ▸ Details: beta"), "");
  EXPECT_NE(LineWith(view, "│    Host Name:    beta.local "), "");
  EXPECT_NE(LineWith(view, "│    Path:         /srv/customers/beta-trading/erpnext "), "");
  EXPECT_NE(LineWith(view, "│    Port:         8081 "), "");
  EXPECT_NE(LineWith(view, "│    Architecture: isolated (production) "), "");
  EXPECT_NE(LineWith(view, "│    Created At:   2024-12-31 23:59:59 "), "");
  EXPECT_NE(LineWith(view, "│    Installed Apps: (no custom apps) "), "");
  // The box describes the selected project alone, so alpha's details are gone once beta is
  // selected.
  EXPECT_EQ(LineWith(view, "Details: alpha"), "");
  EXPECT_NE(
      LineWith(view, " Welcome to ERPNext Projects Manager. Press keys to control projects. "), "");
  EXPECT_NE(LineWith(view, "[s] Start | [x] Stop | [r] Restart | [d] Unregister | [q] Quit"), "");
  EXPECT_NE(LineWith(view, "Version:     1.3.1"), "");
  DashboardModel wide = Model(160, 50);
  Update(wide, tui::Key(tui::KeyType::kDown));
  EXPECT_EQ(view, View(wide)) << "a wide terminal draws as an unknown one";
}

// Whatever the cells hold, a project is one line within the width: cells are cut with "…",
// and the details box holds the whole path, wrapped inside the box.
TEST_F(DashboardViewTest, CellsAreCutAndDetailsKeepTheWholePath) {
  // The folder is 5 + 90 + 8 = 103 characters long, more than the widest terminal tried here, so
  // it has to be cut in the table and wrapped in the box.
  const std::string long_path = "/srv/" + std::string(90, 'p') + "/erpnext";
  const std::string long_host = "erp.a-very-long-subdomain.example-company.vn";
  registry_.projects = {
      config::Project{.name = "nopath", .path = "", .host_name = "h.local"},
      config::Project{.name = "long", .path = long_path, .host_name = "long.local"},
      config::Project{.name = "a-customer-with-a-really-long-name",
                      .path = "/srv/erp/x",
                      .host_name = long_host},
  };
  for (int width : {80, 70, 62}) {
    // Sixty rows leave room for all parts with three projects, so the width is the one thing under
    // test.
    DashboardModel model = Model(width, 60);
    // Selects the project with the long folder, as the box shows the whole path for the selection
    // only.
    Update(model, tui::RuneKey("j"));
    const std::string view = View(model);
    SCOPED_TRACE(std::to_string(width) + ":\n" + view);
    for (const std::string& line : Lines(view)) EXPECT_LE(tui::DisplayWidth(line), width) << line;
    EXPECT_TRUE(LineWith(view, "nopath").starts_with("  nopath "));
    const std::string row = LineWith(view, "long.local");
    // The path is the last column, so its cut ends the line, and "pp…" shows that the end was
    // dropped and not the start.
    EXPECT_TRUE(row.starts_with("▸ long ") && row.ends_with("pp…")) << row;
    const std::string cut = LineWith(view, "a-customer");
    // An ellipsis followed by a blank is a cell cut before the last column. The short folder in
    // the same row must still be whole.
    EXPECT_NE(cut.find("… "), std::string::npos) << cut;
    EXPECT_NE(cut.find(" /srv/erp/x"), std::string::npos) << cut;
    // The path, from the box's lines put back together (without the blanks of the wrapping).
    std::string boxed;
    for (const std::string& line : Lines(view)) {
      if (!line.starts_with("│")) continue;
      // Takes the text between the first and the last border. The border is several bytes long, so
      // its size() is used as the offset instead of 1.
      const size_t bar = std::string("│").size();
      for (char ch : line.substr(bar, line.rfind("│") - bar)) {
        if (ch != ' ') boxed += ch;
      }
    }
    // Without blanks the wrapped pieces join up again. The next label, with the port left at its
    // default of 0, must follow directly, which proves that the end of the path was not lost.
    EXPECT_NE(boxed.find("Path:" + long_path + "Port:0"), std::string::npos) << boxed;
  }
  // Narrower than any part's narrowest, lines are still cut at the edge.
  for (int width : {40, 20}) {
    const std::string view = View(Model(width, 60));
    for (const std::string& line : Lines(view)) EXPECT_LE(tui::DisplayWidth(line), width) << line;
    EXPECT_NE(LineWith(view, "▸ nopath"), "") << view;
  }
}

// Alpha's stored 05:06:07.25 at +07:00 is shown as 05:06:07: the fraction is dropped and the clock
// is not moved to UTC, where it would be 22:06:07 on the day before.
TEST_F(DashboardViewTest, DetailsShowAppsAndCreatedInStoredZone) {
  DashboardModel model = Model(0);
  std::string view = View(model);
  EXPECT_NE(LineWith(view, "│    Installed Apps: hrms, crm "), "");
  EXPECT_NE(LineWith(view, "│    Created At:   2025-03-04 05:06:07 "), "");
  // Two moves down go from alpha past beta to gamma.
  Update(model, tui::RuneKey("j"));
  Update(model, tui::RuneKey("j"));
  view = View(model);
  EXPECT_NE(LineWith(view, "│    Installed Apps: payments "), "");
  EXPECT_NE(LineWith(view, "│    Created At:   2026-01-01 00:30:00 "), "");
}

// The first case shows that a fraction is cut and not rounded up, as .999999999 leaves the second
// at 07. The second would become 00:30 on 1 March if it were converted to UTC.
TEST(DashboardFormatTest, CreatedTime) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"2025-03-04T05:06:07.999999999+07:00", "2025-03-04 05:06:07"},
      {"2024-02-29T23:00:00-01:30", "2024-02-29 23:00:00"},
      {"1999-12-31T12:00:00Z", "1999-12-31 12:00:00"},
      {"0001-01-01T00:00:00Z", "0001-01-01 00:00:00"},  // an entry without a time
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(At(c.stored)), c.shown) << c.stored;
  // A default Timestamp has to print the same text as the parsed year-one time in the table.
  EXPECT_EQ(FormatDateTime(Timestamp{}), "0001-01-01 00:00:00");
}

// With no projects the hint takes the place of the table, and neither the column titles nor a
// details box may be drawn.
TEST_F(DashboardViewTest, EmptyRegistry) {
  registry_.projects.clear();
  const std::string view = View(Model(0));
  EXPECT_NE(
      LineWith(view, "No registered projects found. Run 'orvik new <project_dir>' to create one."),
      "");
  EXPECT_EQ(LineWith(view, "Project Name"), "");
  EXPECT_EQ(LineWith(view, "Details"), "");
  EXPECT_EQ(LineWith(view, "╭─────────────────────────────────────────╮"), "");
}

// Every line within the width, the view within the height (the cursor rests on its last line),
// and the selected project's row on screen.
void ExpectFits(const std::string& view, int width, int height, const std::string& selected) {
  SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ":\n" + view);
  for (const std::string& line : Lines(view)) EXPECT_LE(tui::DisplayWidth(line), width) << line;
  // The extra line is the one the cursor rests on, so a terminal of 24 rows leaves room for 23
  // lines of view.
  EXPECT_LE(static_cast<int>(Lines(view).size()) + 1, height);
  if (!selected.empty()) {
    // When the row is missing LineWith returns "", which fails starts_with, so one check covers
    // both presence and position at the left edge. The blank after the name rules out a longer
    // name with the same beginning.
    EXPECT_TRUE(LineWith(view, "▸ " + selected + " ").starts_with("▸ " + selected + " "));
  }
  EXPECT_NE(LineWith(view, "[s] Start | [x] Stop | [r] Restart | [d] Unregister | [q] Quit"), "");
}

// The selected name must be the project at position downs: 7 moves among the twelve end on hotel,
// 1 among the three on beta. With no projects it is "", which makes ExpectFits skip the row check.
struct GoldenCase {
  int projects;  // 0, 3 or 12
  int downs;     // selection moves
  int width, height;
  const char* selected;
};

class DashboardGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(DashboardGoldenTest, FitsTheTerminal) {
  const GoldenCase& c = GetParam();
  // A count other than 12 or 3 gives an empty registry.
  config::Registry registry = c.projects == 12  ? TwelveProjects()
                              : c.projects == 3 ? ThreeProjects()
                                                : config::Registry{};
  DashboardModel model = NewDashboardModel(registry, "1.3.1");
  Update(model, tui::WindowSizeMsg{c.width, c.height});
  for (int i = 0; i < c.downs; ++i) Update(model, tui::RuneKey("j"));
  const std::string view = View(model);
  ExpectFits(view, c.width, c.height, c.selected);
  // The file name holds the project count and the size but not the moves, so two cases that differ
  // only in downs would share one golden file.
  support::ExpectGolden(
      fmt::format("dashboard/projects_{}_{}x{}.txt", c.projects, c.width, c.height), view);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DashboardGoldenTest,
    ::testing::Values(GoldenCase{0, 0, 80, 24, ""}, GoldenCase{0, 0, 100, 30, ""},
                      GoldenCase{0, 0, 160, 50, ""}, GoldenCase{3, 1, 80, 24, "beta"},
                      GoldenCase{3, 1, 100, 30, "beta"}, GoldenCase{3, 1, 160, 50, "beta"},
                      GoldenCase{12, 7, 80, 24, "hotel"}, GoldenCase{12, 7, 100, 30, "hotel"},
                      GoldenCase{12, 7, 160, 50, "hotel"}),
    [](const ::testing::TestParamInfo<GoldenCase>& param_info) {
      // Test names within a suite must be unique and may hold only letters, digits and
      // underscores, hence P12_80x24.
      return fmt::format("P{}_{}x{}", param_info.param.projects, param_info.param.width,
                         param_info.param.height);
    });

// Moving to the last of twelve projects at 80x24: the window follows, the row stays visible
// under the "above" marker; moving back up scrolls only once the selection reaches the top.
TEST_F(DashboardViewTest, SelectionStaysVisibleWhileTheTableScrolls) {
  registry_ = TwelveProjects();
  DashboardModel model = Model(80, 24);
  std::string view = View(model);
  EXPECT_EQ(LineWith(view, "↑"), "");
  // The table has seven lines here: six rows and the marker, which counts the other six of the
  // twelve.
  EXPECT_EQ(Trimmed(LineWith(view, "↓")), "  ↓ 6 more");
  for (int i = 0; i < 11; ++i) Update(model, tui::Key(tui::KeyType::kDown));
  view = View(model);
  ExpectFits(view, 80, 24, "laundry");
  EXPECT_EQ(Trimmed(LineWith(view, "↑")), "  ↑ 6 more");
  EXPECT_EQ(LineWith(view, "↓"), "");
  // The last row is the table's last line.
  const std::vector<std::string> lines = Lines(view);
  // The iterator is checked against end() before the line after it is read. That line must be the
  // blank gap below the table, with no marker in between.
  const auto last = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.starts_with("▸ laundry"); });
  ASSERT_NE(last, lines.end());
  EXPECT_EQ(*(last + 1), "");

  // Five moves up from index 11 reach index 6, garage, which is the top row of the window, so it
  // need not scroll yet.
  for (int i = 0; i < 5; ++i) Update(model, tui::RuneKey("k"));
  view = View(model);
  ExpectFits(view, 80, 24, "garage");
  EXPECT_EQ(Trimmed(LineWith(view, "↑")), "  ↑ 6 more");  // not moved yet
  Update(model, tui::RuneKey("k"));
  view = View(model);
  ExpectFits(view, 80, 24, "farm");
  EXPECT_EQ(Trimmed(LineWith(view, "↑")), "  ↑ 5 more");
  // With farm on top both markers are needed, which leaves five of the seven lines for rows: 5
  // above, 5 shown and 2 below make twelve.
  EXPECT_EQ(Trimmed(LineWith(view, "↓")), "  ↓ 2 more");
}

// In a short terminal the inline renderer keeps only the last screenful; the banner and help,
// the title, the details box's blank lines and the empty lines between the parts give way, in
// that order, so the table keeps a few rows in view.
TEST_F(DashboardViewTest, ShortTerminalLeavesPartsOutInOrder) {
  // Each flag tells whether a part is still drawn. Height 0 means unknown, so nothing is left out.
  // Three projects keep the help at 160x30 but lose it at 80x40, because the wide layout puts it
  // beside the table. Twelve projects at 100x30 get 11 table lines, which is ten rows and a
  // marker.
  struct Case {
    int projects, width, height;
    bool help, title, padding, gaps;
    int table_lines;  // rows and markers
  } cases[] = {
      {3, 80, 0, true, true, true, true, 3},       {3, 80, 60, true, true, true, true, 3},
      {3, 80, 40, false, true, true, true, 3},     {3, 80, 24, false, false, true, true, 3},
      {3, 160, 30, true, true, true, true, 3},     {3, 160, 24, false, false, true, true, 3},
      {12, 100, 30, false, false, true, true, 11}, {12, 80, 24, false, false, false, true, 7},
      {12, 80, 20, false, false, false, false, 6}, {12, 80, 18, false, false, false, false, 4},
  };
  for (const Case& c : cases) {
    registry_ = c.projects == 12 ? TwelveProjects() : ThreeProjects();
    const std::string view = View(Model(c.width, c.height));
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ":\n" + view);
    // An unknown height is skipped, as no view could fit into 0 rows.
    if (c.height > 0) ExpectFits(view, c.width, c.height, c.projects == 12 ? "acme" : "alpha");
    EXPECT_EQ(view.find("Quick Help:") != std::string::npos, c.help);
    EXPECT_EQ(view.find("ORVIK PROJECTS MANAGER") != std::string::npos, c.title);
    const std::vector<std::string> lines = Lines(view);
    auto starting = [&](std::string_view text) {
      return std::find_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.starts_with(text); });
    };
    const auto details = starting("│  ▸ Details: ");
    ASSERT_NE(details, lines.end());
    // Without padding the line above the details title is the box's top border; with padding a
    // blank line of the box stands between them.
    EXPECT_EQ((details - 1)->starts_with("╭"), !c.padding) << *(details - 1);
    const auto status = starting(" Welcome");
    ASSERT_NE(status, lines.end());
    // The line under the status is empty while the gaps are kept, and holds the next part once
    // they are dropped.
    EXPECT_EQ(Trimmed(*(status + 1)).empty(), c.gaps) << *(status + 1);
    int table_lines = 0;
    // Counts from the line below the rule. The selected row starts with the pointer, while other
    // rows and the "more" markers start with exactly two blanks. A blank line or the box's border
    // ends the count.
    for (auto line = starting("──") + 1;
         line->starts_with("▸ ") || (line->starts_with("  ") && line->substr(2, 1) != " ");
         ++line) {
      ++table_lines;
    }
    EXPECT_EQ(table_lines, c.table_lines);
  }
}

// The banner and help stand beside the table from 120 columns on, below it when narrower.
TEST_F(DashboardViewTest, RightColumnBesideFrom120Columns) {
  for (int width : {119, 120, 130}) {
    const std::string view = View(Model(width, 60));
    SCOPED_TRACE(std::to_string(width) + ":\n" + view);
    for (const std::string& line : Lines(view)) EXPECT_LE(tui::DisplayWidth(line), width) << line;
    // When the two columns share lines, the title's line also holds a piece of the banner, which
    // makes that piece a sign of the layout. The widths 119 and 120 pin the exact switch.
    const bool beside =
        LineWith(view, "ORVIK PROJECTS MANAGER").find("/ ___|") != std::string::npos;
    EXPECT_EQ(beside, width >= 120);
    EXPECT_EQ(LineWith(view, "Quick Help:").find("[q] Quit") != std::string::npos, false);
    EXPECT_NE(LineWith(view, "▸ alpha "), "");
  }
}

TEST_F(DashboardViewTest, LongStatusWrapsInNarrowTerminal) {
  DashboardModel model = Model(70);
  // The key starts the action, and the message below then reports its failure directly, so the
  // test needs no docker command to run.
  Update(model, tui::RuneKey("s"));
  Update(model, tui::MakeMsg(
                    ComposeDoneMsg{ComposeAction::kStart, "alpha",
                                   Fail("exec: \"docker\": executable file not found in $PATH")}));
  const std::string view = View(model);
  EXPECT_LE(tui::DisplayWidth(view), 70);
  // The status is wrapped between words, with a blank at both ends of each line. The first line is
  // exactly 70 cells wide with those blanks, so $PATH has to move to the next.
  EXPECT_NE(view.find("\n Error starting 'alpha': exec: \"docker\": executable file not found in \n"
                      " $PATH "),
            std::string::npos)
      << view;
}

TEST_F(DashboardViewTest, Colours) {
  DashboardModel model = Model(0);
  // The other tests compare plain text, so colour is switched on here, before View is called.
  model.profile = tui::ColorProfile::kTrueColor;
  std::string view = View(model);
  const std::string row = LineWith(view, "alpha.localhost  ");
  // In these sequences 1 is bold, 38;2 sets the foreground and 48;2 the background, each followed
  // by red, green and blue. Marker and text carry the colour separately, so both are checked.
  EXPECT_TRUE(row.starts_with("\x1b[1;38;2;0;229;255m▸ ")) << row;                // marker
  EXPECT_NE(row.find("\x1b[1;38;2;0;229;255malpha "), std::string::npos) << row;  // selected row
  // A row that is not selected starts with plain text, without a colour sequence in front.
  EXPECT_TRUE(LineWith(view, "beta.local").starts_with("  beta ")) << LineWith(view, "beta.local");
  EXPECT_NE(LineWith(view, "Project Name").find("\x1b[1;38;2;255;111;0mProject Name"),
            std::string::npos);
  const std::string status = LineWith(view, "Welcome to ERPNext");
  EXPECT_NE(status.find("38;2;255;255;255"), std::string::npos) << status;
  EXPECT_NE(status.find("48;2;55;71;79"), std::string::npos) << status;

  // No message that the action is done follows, so the view stays in its loading state. The bar
  // keeps its background while the text takes the colour of the selected row.
  Update(model, tui::RuneKey("s"));  // the action is left running
  view = View(model);
  const std::string loading = LineWith(view, "LOADING... ");
  EXPECT_NE(loading.find("38;2;0;229;255"), std::string::npos) << loading;
  EXPECT_NE(loading.find("48;2;55;71;79"), std::string::npos) << loading;
}

}  // namespace
}  // namespace orvik::screens

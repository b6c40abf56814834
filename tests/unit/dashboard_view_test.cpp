#include "screens/dashboard_view.h"

#include <gtest/gtest.h>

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

Timestamp At(const char* text) { return ParseRFC3339(text).value(); }

// Three projects: one with apps, one without and with a long folder, one with a long host name.
// The view only reads the in-memory registry, so nothing touches the file here.
config::Registry ThreeProjects() {
  config::Registry registry;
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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line holding `needle`, or "" when none does.
std::string LineWith(const std::string& text, const std::string& needle) {
  for (const std::string& line : Lines(text)) {
    if (line.find(needle) != std::string::npos) return line;
  }
  return "";
}

std::string Trimmed(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

class DashboardViewTest : public ::testing::Test {
 protected:
  DashboardModel Model(int width, int height = 0) {
    DashboardModel model = NewDashboardModel(registry_, "1.3.1");
    if (width > 0) Update(model, tui::WindowSizeMsg{width, height});
    return model;
  }

  config::Registry registry_ = ThreeProjects();
};

TEST_F(DashboardViewTest, RowsMarkerAndDetails) {
  DashboardModel model = Model(0);
  Update(model, tui::Key(tui::KeyType::kDown));
  const std::string view = View(model);

  EXPECT_EQ(Trimmed(LineWith(view, "Project Name").substr(0, 90)),
            "Project Name         Host Name                 Mode         Path");
  std::string rule;
  for (int i = 0; i < 90; ++i) rule += "─";
  std::string rule_line;
  for (const std::string& line : Lines(view)) {
    if (line.starts_with("──")) rule_line = line;
  }
  EXPECT_TRUE(rule_line.starts_with(rule + " ")) << rule_line;
  EXPECT_TRUE(LineWith(view, "alpha.localhost")
                  .starts_with("  alpha              alpha.localhost           isolated     "
                               "/home/dev/erp/alpha           "));
  // The selected row carries the marker; its long path is not cut.
  EXPECT_TRUE(LineWith(view, "beta.local")
                  .starts_with("▸ beta               beta.local                isolated     "
                               "/srv/customers/beta-trading/erpnext"));
  EXPECT_TRUE(LineWith(view, "erp.gamma")
                  .starts_with("  gamma              erp.gamma-manufacturing.vn isolated     "
                               "/opt/gamma"));

  EXPECT_NE(LineWith(view, "│  ▸ Details: beta"), "");
  EXPECT_NE(LineWith(view, "│    Host Name:    beta.local "), "");
  EXPECT_NE(LineWith(view, "│    Port:         8081 "), "");
  EXPECT_NE(LineWith(view, "│    Architecture: isolated (production) "), "");
  EXPECT_NE(LineWith(view, "│    Created At:   2024-12-31 23:59:59 "), "");
  EXPECT_NE(LineWith(view, "│    Installed Apps: (no custom apps) "), "");
  EXPECT_EQ(LineWith(view, "Details: alpha"), "");
  EXPECT_NE(
      LineWith(view, " Welcome to ERPNext Projects Manager. Press keys to control projects. "), "");
  EXPECT_NE(LineWith(view, "[s] Start | [x] Stop | [r] Restart | [d] Unregister | [q] Quit"), "");
  EXPECT_NE(LineWith(view, "Version:     1.3.1"), "");
}

TEST_F(DashboardViewTest, DetailsShowAppsAndCreatedInStoredZone) {
  DashboardModel model = Model(0);
  std::string view = View(model);
  EXPECT_NE(LineWith(view, "│    Installed Apps: hrms, crm "), "");
  EXPECT_NE(LineWith(view, "│    Created At:   2025-03-04 05:06:07 "), "");
  Update(model, tui::RuneKey("j"));
  Update(model, tui::RuneKey("j"));
  view = View(model);
  EXPECT_NE(LineWith(view, "│    Installed Apps: payments "), "");
  EXPECT_NE(LineWith(view, "│    Created At:   2026-01-01 00:30:00 "), "");
}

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
  for (const Case& c : cases) EXPECT_EQ(FormatCreated(At(c.stored)), c.shown) << c.stored;
  EXPECT_EQ(FormatCreated(Timestamp{}), "0001-01-01 00:00:00");
}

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

TEST_F(DashboardViewTest, GoldenWide) {
  DashboardModel model = Model(160, 50);
  const std::string view = View(model);
  EXPECT_LE(tui::DisplayWidth(view), 160);
  // Side by side: the logo's first row sits next to the title box.
  EXPECT_NE(LineWith(view, "ORVIK PROJECTS MANAGER").find("/ ___|"), std::string::npos);
  EXPECT_EQ(view, View(Model(0)));  // an unknown width draws the same
  support::ExpectGolden("dashboard/three_projects_160.txt", view);
}

TEST_F(DashboardViewTest, GoldenNarrowStacksColumnsAndFitsWidth) {
  DashboardModel model = Model(80);
  Update(model, tui::RuneKey("j"));
  const std::string view = View(model);
  EXPECT_LE(tui::DisplayWidth(view), 80);
  // The right column comes below the key line.
  const size_t keys = view.find("[q] Quit\n");
  ASSERT_NE(keys, std::string::npos);
  EXPECT_GT(view.find("Quick Help:"), keys);
  // The long path continues under the Path column, split between folders.
  EXPECT_NE(view.find("▸ beta               beta.local                isolated     "
                      "/srv/customers/\n" +
                      std::string(60, ' ') + "beta-trading/erpnext\n  gamma "),
            std::string::npos);
  support::ExpectGolden("dashboard/three_projects_80.txt", view);
}

// Whatever the row holds, a narrow terminal gets every character of it within its width.
TEST_F(DashboardViewTest, NarrowRowsKeepEveryCharacter) {
  const std::string no_folders(50, 'p');
  const std::string long_host = "erp.a-very-long-subdomain.example-company.vn";
  registry_.projects = {
      config::Project{.name = "nopath", .path = "", .host_name = "h.local"},
      config::Project{.name = "flat", .path = "/" + no_folders, .host_name = "flat.local"},
      config::Project{.name = "longhost", .path = "/srv/erp/longhost", .host_name = long_host},
  };
  for (int width : {80, 70, 50}) {
    const std::string view = View(Model(width));
    std::string packed;
    for (char ch : view) {
      if (ch != ' ' && ch != '\n') packed += ch;
    }
    SCOPED_TRACE(std::to_string(width) + ":\n" + view);
    const size_t rows = view.find("\n", view.find("\n──") + 1);
    for (const std::string& line : Lines(view.substr(rows, view.find("\n╭", rows) - rows))) {
      EXPECT_LE(tui::DisplayWidth(line), width) << line;
    }
    EXPECT_NE(packed.find("nopathh.localisolated"), std::string::npos);
    EXPECT_NE(packed.find("flatflat.localisolated/" + no_folders), std::string::npos);
    EXPECT_NE(packed.find("longhost" + long_host + "isolated/srv/erp/longhost"), std::string::npos);
  }
}

TEST_F(DashboardViewTest, GoldenEmpty) {
  registry_.projects.clear();
  support::ExpectGolden("dashboard/empty_160.txt", View(Model(160, 40)));
  support::ExpectGolden("dashboard/empty_80.txt", View(Model(80)));
}

// In a short terminal the inline renderer keeps only the last screenful; the banner and help,
// then the title, give way so the table stays in view.
TEST_F(DashboardViewTest, ShortTerminalLeavesOutBannerThenTitle) {
  struct Case {
    int width, height;
    bool help, title;
  } cases[] = {{80, 0, true, true},    {80, 80, true, true},  {80, 40, false, true},
               {80, 24, false, false}, {160, 30, true, true}, {160, 24, false, false}};
  for (const Case& c : cases) {
    const std::string view = View(Model(c.width, c.height));
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ":\n" + view);
    EXPECT_EQ(view.find("Quick Help:") != std::string::npos, c.help);
    EXPECT_EQ(view.find("ORVIK PROJECTS MANAGER") != std::string::npos, c.title);
    EXPECT_NE(view.find("▸ alpha"), std::string::npos);
    EXPECT_NE(view.find("[q] Quit"), std::string::npos);
    if (c.height > 0) {
      EXPECT_LE(Lines(view).size() + 1, static_cast<size_t>(c.height));
    }
  }
}

TEST_F(DashboardViewTest, LongStatusWrapsInNarrowTerminal) {
  DashboardModel model = Model(70);
  Update(model, tui::RuneKey("s"));
  Update(model, tui::MakeMsg(
                    ComposeDoneMsg{ComposeAction::kStart, "alpha",
                                   Fail("exec: \"docker\": executable file not found in $PATH")}));
  const std::string view = View(model);
  EXPECT_LE(tui::DisplayWidth(view), 70);
  EXPECT_NE(view.find("\n Error starting 'alpha': exec: \"docker\": executable file not found in \n"
                      " $PATH "),
            std::string::npos)
      << view;
}

TEST_F(DashboardViewTest, Colours) {
  DashboardModel model = Model(0);
  model.profile = tui::ColorProfile::kTrueColor;
  std::string view = View(model);
  const std::string row = LineWith(view, "alpha.localhost  ");
  EXPECT_TRUE(row.starts_with("\x1b[1;38;2;0;229;255m▸ ")) << row;                // marker
  EXPECT_NE(row.find("\x1b[1;38;2;0;229;255malpha "), std::string::npos) << row;  // selected row
  EXPECT_TRUE(LineWith(view, "beta.local").starts_with("  beta ")) << LineWith(view, "beta.local");
  EXPECT_NE(LineWith(view, "Project Name").find("\x1b[1;38;2;255;111;0mProject Name"),
            std::string::npos);
  const std::string status = LineWith(view, "Welcome to ERPNext");
  EXPECT_NE(status.find("38;2;255;255;255"), std::string::npos) << status;
  EXPECT_NE(status.find("48;2;55;71;79"), std::string::npos) << status;

  Update(model, tui::RuneKey("s"));  // the action is left running
  view = View(model);
  const std::string loading = LineWith(view, "LOADING... ");
  EXPECT_NE(loading.find("38;2;0;229;255"), std::string::npos) << loading;
  EXPECT_NE(loading.find("48;2;55;71;79"), std::string::npos) << loading;
}

}  // namespace
}  // namespace orvik::screens

// The wizard's screens as text with colours off, against golden files
// (ORVIK_UPDATE_GOLDEN=1 rewrites them), plus the rules the goldens alone would not explain.
#include "screens/wizard_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "screens/wizard_model.h"
#include "screens/wizard_update.h"
#include "support/golden.h"
#include "support/scoped_env.h"
#include "tui/key.h"
#include "tui/style.h"
#include "tui/width.h"

namespace orvik::screens {
namespace {

using tui::ColorProfile;
using wizard::Step;

// No window size is set by the fixture; a test that needs one goes through Sized.
class WizardViewTest : public ::testing::Test {
 protected:
  // Cleared for each test and given back after it.
  fakes::EnvScope env_{fakes::EnvScope::Values{{"MOCK_LOG_PATH", std::nullopt},
                                               {"ORVIK_SKIP_AUTO_CHECK_STEP", std::nullopt},
                                               {"ORVIK_DEFAULT_IMAGE", std::nullopt}}};
};

// A model at `step` with fixed answers (the password is not random).
Model At(Step step, std::optional<config::Config> loaded = std::nullopt) {
  Model m = NewModel("shop", std::move(loaded), {});
  // NewModel may fill in a generated password, which would make the golden files differ from run
  // to run.
  m.admin_pwd_input.SetValue("s3cretpw");
  m.step = step;
  // The step is assigned directly and not reached by key presses, so the focus has to be moved by
  // hand to the input that belongs to it.
  FocusInputForStep(m);
  return m;
}

// Splits at each line feed and keeps empty lines. Text that ends in a line feed yields an empty
// last element, which matters to callers that look at lines.back().
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    // For the last line end is npos; the length is then far too large and substr cuts it to what
    // is left.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// The search moves on by one byte after a hit, so overlapping hits count too: "aa" is found twice
// in "aaa". A multi-byte glyph is still counted once, as its later bytes cannot start a match.
int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Supplies the earlier values that the warning step sets against the new answers, here port 8123
// and the local environment.
config::Config LoadedLocal() {
  config::Config c;
  c.company = "Loaded Co";
  c.port = 8123;
  c.environment = "local";
  return c;
}

TEST_F(WizardViewTest, ScreensMatchGoldenFiles) {
  Model company = At(Step::kCompany);
  support::ExpectGolden("wizard/step00_company.txt", View(company));
  // The same model is drawn twice with only the input changed in between; the validation message
  // needs no Update call to appear.
  company.company_input.SetValue("");
  support::ExpectGolden("wizard/step00_company_empty.txt", View(company));

  Model port = At(Step::kPort);
  port.port_input.SetValue("99999");
  support::ExpectGolden("wizard/step02_port_invalid.txt", View(port));

  Model environment = At(Step::kEnvironment);
  environment.env_index = 1;
  support::ExpectGolden("wizard/step03_environment.txt", View(environment));

  Model password = At(Step::kAdminPassword);
  password.admin_pwd_input.SetValue("ab");
  support::ExpectGolden("wizard/step04_password_short.txt", View(password));

  Model apps = At(Step::kApps);
  // The cursor is put on row 2, which is also ticked, so the golden file shows both marks on one
  // row.
  apps.apps_selected = {true, false, true, false, true};
  apps.app_cursor = 2;
  support::ExpectGolden("wizard/step07_apps.txt", View(apps));

  Model warning = At(Step::kWarning, LoadedLocal());
  warning.env_index = 2;
  // The port now differs from the loaded 8123, so the screen has a real change to show.
  warning.port_input.SetValue("9000");
  support::ExpectGolden("wizard/step08_warning.txt", View(warning));

  Model summary = At(Step::kConfirm);
  // The fifth flag is the custom entry; it is ticked here together with a filled custom_apps list.
  summary.apps_selected = {true, false, true, false, true};
  summary.custom_apps = {{"wiki", "https://github.com/o/wiki.git"}};
  summary.auto_check_input.SetValue(" Y ");
  support::ExpectGolden("wizard/step09_summary.txt", View(summary));

  support::ExpectGolden("wizard/step10_custom.txt", View(At(Step::kCustomApps)));

  Model auto_check = At(Step::kAutoCheck);
  auto_check.auto_check_input.SetValue("maybe");
  support::ExpectGolden("wizard/step11_auto_check_invalid.txt", View(auto_check));
}

// One state per step that shows something worth seeing (a validation message on several).
struct Scene {
  // Serves as the golden file's stem and as the key into the message table of
  // EveryStepFitsSmallTerminals, so a renamed scene needs both changed.
  const char* name;
  Model model;
};

std::vector<Scene> Scenes() {
  Model company = At(Step::kCompany);
  company.company_input.SetValue("");
  Model port = At(Step::kPort);
  port.port_input.SetValue("99999");
  Model environment = At(Step::kEnvironment);
  environment.env_index = 1;
  Model password = At(Step::kAdminPassword);
  password.admin_pwd_input.SetValue("ab");
  Model version = At(Step::kVersion);
  version.version_input.SetValue("");
  Model apps = At(Step::kApps);
  apps.apps_selected = {true, false, true, false, true};
  apps.app_cursor = 2;
  Model warning = At(Step::kWarning, LoadedLocal());
  warning.env_index = 2;
  warning.port_input.SetValue("9000");
  Model summary = At(Step::kConfirm);
  summary.apps_selected = {true, false, true, false, true};
  summary.custom_apps = {{"wiki", "https://github.com/o/wiki.git"}};
  summary.auto_check_input.SetValue(" Y ");
  Model custom = At(Step::kCustomApps);
  // The hyphen in the second name triggers the validation message. At 76 characters the text is
  // also wider than a 60-column terminal, so the input has to scroll there.
  custom.custom_app_input.SetValue(
      "https://github.com/your-org/wiki.git, https://github.com/your-org/my-app.git");
  Model auto_check = At(Step::kAutoCheck);
  auto_check.auto_check_input.SetValue("maybe");
  return {{"step00_company_empty", company},   {"step01_host_name", At(Step::kHostName)},
          {"step02_port_invalid", port},       {"step03_environment", environment},
          {"step04_password_short", password}, {"step05_image", At(Step::kImage)},
          {"step06_version_empty", version},   {"step07_apps", apps},
          {"step08_warning", warning},         {"step09_summary", summary},
          {"step10_custom", custom},           {"step11_auto_check_invalid", auto_check}};
}

// Takes the model by value, so a scene can be reused for the next size. The size goes through
// Update, as in a real resize, because that also fits the inputs to the new width.
Model Sized(Model m, int width, int height) {
  Update(m, tui::WindowSizeMsg{width, height});
  return m;
}

TEST_F(WizardViewTest, SizedScreensMatchGoldenFiles) {
  for (const auto& [width, height] : {std::pair{80, 24}, {100, 30}, {160, 50}}) {
    // Each size has its own folder, for example wizard/80x24/step07_apps.txt.
    const std::string folder = "wizard/" + std::to_string(width) + "x" + std::to_string(height);
    for (const Scene& scene : Scenes()) {
      support::ExpectGolden(folder + "/" + scene.name + ".txt",
                            View(Sized(scene.model, width, height)));
    }
  }
}

// The panel's lines between its borders, trimmed and joined by blanks: a message wrapped inside
// the panel reads whole again.
std::string PanelText(const std::vector<std::string>& lines, size_t top, size_t bottom) {
  std::string out;
  for (size_t i = top + 1; i < bottom; ++i) {
    std::string line = lines[i];
    // The border glyph takes three bytes in UTF-8, so six bytes go in all, three at each end.
    // Cutting by characters would leave broken bytes behind.
    line = line.substr(std::string("│").size(), line.size() - 2 * std::string("│").size());
    line = text::TrimSpace(line);
    // Blank lines are skipped, so a message broken as "must be a" and "valid integer" comes back
    // with exactly one blank at the break.
    if (!line.empty()) out += (out.empty() ? "" : " ") + line;
  }
  return out;
}

TEST_F(WizardViewTest, EveryStepFitsSmallTerminals) {
  // Scenes without an entry are checked for their layout only. The texts are whole messages, so a
  // message cut off to save room fails the test.
  const std::map<std::string, std::string> messages = {
      {"step00_company_empty", "[Validation Error] Company Name cannot be empty!"},
      {"step02_port_invalid",
       "[Validation Error] Port must be a valid integer in range [1, 65535]!"},
      {"step04_password_short", "[Validation Error] Admin Password must be at least 4 characters!"},
      {"step06_version_empty", "[Validation Error] Docker Version cannot be empty!"},
      {"step10_custom", "[Validation Error] invalid app name \"my-app\""},
      {"step11_auto_check_invalid", "[Validation Error] Please enter 'y' for Yes or 'n' for No!"}};
  for (const auto& [width, height] : {std::pair{80, 24}, {60, 24}, {60, 20}, {72, 22}}) {
    for (const Scene& scene : Scenes()) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " " + scene.name);
      const std::vector<std::string> lines = Lines(View(Sized(scene.model, width, height)));
      EXPECT_LE(static_cast<int>(lines.size()), height);
      // Width is measured in cells, not bytes: a border line of 60 glyphs is 60 cells wide but 180
      // bytes long.
      for (const std::string& line : lines) EXPECT_LE(tui::DisplayWidth(line), width) << line;
      EXPECT_TRUE(lines.back().starts_with("[Tab/Shift-Tab] Navigate steps"));
      // The panel: the last box, closed right above the footer (a blank between them or not).
      size_t bottom = lines.size() - 2;
      // Starting from the line above the footer, at most one blank line is passed over. A second
      // one would make the next check fail.
      if (lines[bottom].empty()) --bottom;
      // A failed ASSERT leaves the whole test, which keeps the scans below from working with a
      // wrong bottom line.
      ASSERT_TRUE(lines[bottom].starts_with("╰") && lines[bottom].ends_with("╯"));
      size_t progress = 0;
      while (progress < lines.size() && !lines[progress].starts_with("Progress: [")) ++progress;
      ASSERT_LT(progress, bottom) << "no progress bar";
      size_t top = progress + 1;
      // The scan starts below the progress bar and wants a top border as wide as the bottom one
      // found above, so a box of another width in between is not taken for the panel.
      while (top < bottom && !(lines[top].starts_with("╭") &&
                               tui::DisplayWidth(lines[top]) == tui::DisplayWidth(lines[bottom]))) {
        ++top;
      }
      ASSERT_LT(top, bottom) << "no panel top";
      EXPECT_TRUE(lines[top].ends_with("╮"));
      if (messages.contains(scene.name)) {
        // The lines are joined before the search, because in a narrow panel the message may be
        // spread over several of them.
        EXPECT_NE(PanelText(lines, top, bottom).find(messages.at(scene.name)), std::string::npos)
            << PanelText(lines, top, bottom);
      }
    }
  }
}

// A size of 0x0 has to be treated as unknown and not as a terminal without room, so the result
// equals that of a model which never received a size.
TEST_F(WizardViewTest, UnknownSizeDrawsTheFullLayout) {
  for (const Scene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    EXPECT_EQ(View(Sized(scene.model, 0, 0)), View(scene.model));
  }
}

// Text wider than the room beside its prompt scrolls inside the panel, keeping the cursor shown.
TEST_F(WizardViewTest, LongInputScrollsInsideThePanel) {
  Model m = Sized(At(Step::kCustomApps), 80, 24);
  const std::string url = "https://github.com/an-organisation-with-a-long-name/";
  // The pasted text is 125 characters long and cannot fit into 80 columns. The cursor ends up
  // behind its last character.
  Update(m, tui::PasteMsg{url + "first.git, " + url + "second.git"});
  auto field = [&m] {
    for (const std::string& line : Lines(View(m))) {
      if (line.find("▸ Custom App") != std::string::npos) return line;
    }
    return std::string("<none>");
  };
  EXPECT_TRUE(field().ends_with("│")) << field();
  // The blank after the name is the cell of the cursor, which has to stay visible behind the text.
  EXPECT_NE(field().find("second.git "), std::string::npos) << field();
  // The second address alone is 62 characters long, so even its beginning lies to the left of the
  // visible part.
  EXPECT_EQ(field().find("https://"), std::string::npos) << field();
  // Home moves the visible part back to the start, and now the end of the text is out of sight.
  Update(m, tui::Key(tui::KeyType::kHome));
  EXPECT_NE(field().find("> https://github.com/"), std::string::npos) << field();
  EXPECT_EQ(field().find("second.git"), std::string::npos) << field();
  for (const std::string& line : Lines(View(m))) EXPECT_LE(tui::DisplayWidth(line), 80) << line;

  // A resize fits the inputs again: wider, more of the text shows.
  auto shown = [&field] {
    const std::string line = field();
    const size_t start = line.find("> ") + 2;
    return text::TrimSpace(line.substr(start, line.rfind("│") - start));
  };
  // The cursor returns to the end so that both sizes show the tail of the text and their lengths
  // can be compared.
  Update(m, tui::Key(tui::KeyType::kEnd));
  const std::string narrow = shown();
  Update(m, tui::WindowSizeMsg{100, 30});
  // The terminal grows by 20 columns; asking for more than 10 extra characters leaves the layout
  // some freedom in using them.
  EXPECT_GT(shown().size(), narrow.size() + 10) << field();
  EXPECT_TRUE(shown().ends_with("-long-name/second.git")) << field();
}

// Up to the apps the values are the step number over 11, rounded down: port is step 2, so 2 * 30 /
// 11 gives 5 cells and 2 * 100 / 11 gives 18%. Cells and percent are rounded separately; taking
// the cells from the rounded 63% of the apps step would give 18, not 19.
TEST_F(WizardViewTest, ProgressBarValues) {
  struct Case {
    Step step;
    int filled, percent;
  } table[] = {
      {Step::kCompany, 0, 0},      {Step::kHostName, 2, 9},        {Step::kPort, 5, 18},
      {Step::kEnvironment, 8, 27}, {Step::kAdminPassword, 10, 36}, {Step::kImage, 13, 45},
      {Step::kVersion, 16, 54},    {Step::kApps, 19, 63},          {Step::kCustomApps, 27, 90},
      {Step::kWarning, 30, 100},   {Step::kConfirm, 30, 100},      {Step::kAutoCheck, 30, 100}};
  for (const auto& [step, filled, percent] : table) {
    SCOPED_TRACE(Number(step));
    const std::string bar = DrawProgress(step, ColorProfile::kNone);
    EXPECT_EQ(Count(bar, "■"), filled);
    EXPECT_EQ(Count(bar, "·"), 30 - filled);
    // At the company step no cell is filled and the bar opens with a dot, hence the second
    // condition.
    EXPECT_TRUE(bar.starts_with("Progress: [■") || filled == 0);
    EXPECT_TRUE(bar.ends_with("] " + std::to_string(percent) + "%")) << bar;
  }
}

// A step lists the answers of the steps before it and not its own: at the password, step 4, these
// are company, host name, port and environment.
TEST_F(WizardViewTest, AnswersBlockGrowsWithTheStep) {
  const std::vector<std::string> labels = {
      "  Company Name:", "  Host Name:   ", "  Port:        ", "  Environment: ",
      "  Admin Pass:  ", "  Docker Image:", "  Docker Ver:  "};
  for (Step at : {Step::kCompany, Step::kHostName, Step::kAdminPassword, Step::kApps,
                  Step::kWarning, Step::kConfirm, Step::kCustomApps, Step::kAutoCheck}) {
    const int step = Number(at);
    SCOPED_TRACE(step);
    const std::string full = View(At(at));
    const std::string view = full.substr(0, full.find("\n╭"));  // up to the step panel
    int shown = 0;
    for (const std::string& label : labels) shown += Count(view, label + " ");
    // There are seven such answers, so from the apps on the number stays at 7, also for the custom
    // apps and the auto check with their numbers 10 and 11.
    EXPECT_EQ(shown, std::min(step, 7));
    // Step numbers are not the order of the walk. The auto check is number 11 but is answered
    // before the summary, so its line appears on the warning (8) and the summary (9) and not on
    // its own step.
    EXPECT_EQ(Count(view, "  Auto Check:   "), step == 8 || step == 9 ? 1 : 0);
    // The password appears only as asterisks, one per byte.
    EXPECT_EQ(Count(full, "s3cretpw"), 0);
    // The password is step 4, so its line is listed from step 5 on. The fixed password has eight
    // bytes, hence eight asterisks.
    if (step > 4) {
      EXPECT_EQ(Count(view, "  Admin Pass:   ********\n"), 1);
    }
  }
  // At step 0 the panel follows the progress bar's blank line directly.
  EXPECT_NE(View(At(Step::kCompany)).find("] 0%\n\n╭"), std::string::npos);
  // With one answer to list, the block sits between the bar and the panel with a single blank line
  // on either side.
  EXPECT_NE(View(At(Step::kHostName)).find("] 9%\n\n  Company Name: ERPNext\n\n╭"),
            std::string::npos);
}

TEST_F(WizardViewTest, ValidationMessagesFollowTheText) {
  const std::string company_message = "[Validation Error] Company Name cannot be empty!";
  Model m = At(Step::kCompany);
  // Blanks alone do not count as a name. One typed letter is enough to remove the message at the
  // next drawing.
  m.company_input.SetValue("  ");
  EXPECT_EQ(Count(View(m), company_message), 1);
  m.company_input.SetValue("A");
  EXPECT_EQ(Count(View(m), company_message), 0);

  const std::string port_message = "[Validation Error] Port must be a valid integer";
  Model port = At(Step::kPort);
  // Both sides of the upper limit are tried: 65535 passes and 65536 does not. Blanks around a
  // number are accepted, while 0 and the letter in "8o" are refused.
  for (const auto& [text, shown] : std::vector<std::pair<std::string, int>>{
           {"", 0}, {" 80 ", 0}, {"0", 1}, {"65536", 1}, {"8o", 1}, {"65535", 0}}) {
    port.port_input.SetValue(text);
    EXPECT_EQ(Count(View(port), port_message), shown) << "[" << text << "]";
  }

  const std::string empty = "Admin Password cannot be empty!";
  const std::string short_text = "Admin Password must be at least 4 characters!";
  Model pw = At(Step::kAdminPassword);
  // The numbers say how often each of the two messages appears, and they never appear together. "
  // qz  " is six characters long but is measured without its outer blanks, which leaves two, fewer
  // than the required four.
  for (const auto& [text, empties, shorts] : std::vector<std::tuple<std::string, int, int>>{
           {"", 1, 0}, {"qz", 0, 1}, {"  qz  ", 0, 1}, {"qzqz", 0, 0}}) {
    pw.admin_pwd_input.SetValue(text);
    const std::string view = View(pw);
    EXPECT_EQ(Count(view, empty), empties) << "[" << text << "]";
    EXPECT_EQ(Count(view, short_text), shorts) << "[" << text << "]";
    // An empty piece would match at every position, so Count is given a control byte to look for
    // in that case.
    EXPECT_EQ(Count(view, text.empty() ? "\x01" : text), 0);  // masked in the input too
  }

  Model image = At(Step::kImage);
  image.image_input.SetValue(" ");
  EXPECT_EQ(Count(View(image), "[Validation Error] Docker Image cannot be empty!"), 1);
  Model version = At(Step::kVersion);
  version.version_input.SetValue("");
  EXPECT_EQ(Count(View(version), "[Validation Error] Docker Version cannot be empty!"), 1);

  const std::string app_message = "[Validation Error] invalid app name \"my-app\"";
  Model custom = At(Step::kCustomApps);
  // In the last pair the first address is valid, so every entry of the list has to be checked. An
  // underscore is accepted in a name, a hyphen is not.
  for (const auto& [text, shown] : std::vector<std::pair<std::string, int>>{
           {"", 0},
           {"https://github.com/o/my_app.git", 0},
           {"https://github.com/o/wiki.git, https://github.com/o/my-app.git", 1}}) {
    custom.custom_app_input.SetValue(text);
    EXPECT_EQ(Count(View(custom), app_message), shown) << "[" << text << "]";
  }
}

// The "Apps:" line of the summary, without the box around it.
std::string SummaryAppsLine(const Model& m) {
  for (std::string line : Lines(View(m))) {
    const size_t at = line.find("  Apps:");
    if (at == std::string::npos) continue;
    line = line.substr(at);
    // Blanks and the border are stripped in whatever order they come from the right. The border
    // has to go as a whole glyph, since dropping one byte of it would leave an invalid rest.
    while (line.ends_with(" ") || line.ends_with("│")) {
      line.resize(line.size() - (line.ends_with(" ") ? 1 : std::string("│").size()));
    }
    return line;
  }
  // Differs from every expected line, so a summary without the apps line cannot pass unnoticed.
  return "<none>";
}

TEST_F(WizardViewTest, SummaryAppsLine) {
  Model none = At(Step::kConfirm);
  EXPECT_EQ(SummaryAppsLine(none), "  Apps:");
  Model custom_only_tick = At(Step::kConfirm);
  // Flags 1 and 3 are payments and slides. The custom entry is ticked as well but adds nothing to
  // the line while its list has no apps.
  custom_only_tick.apps_selected = {false, true, false, true, true};
  EXPECT_EQ(SummaryAppsLine(custom_only_tick), "  Apps:           payments, slides");
  // Once the list is filled, its names follow the standard apps in the order in which they are
  // stored.
  custom_only_tick.custom_apps = {{"wiki", "u1"}, {"gantt", "u2"}};
  EXPECT_EQ(SummaryAppsLine(custom_only_tick), "  Apps:           payments, slides, wiki, gantt");
}

TEST_F(WizardViewTest, WarningShowsUnparsablePortAsZero) {
  Model m = At(Step::kWarning, LoadedLocal());
  // The number at the front is not used: "80x" as a whole does not parse and is shown as 0. The
  // environment line appears even though its value has not changed.
  m.port_input.SetValue("80x");
  const std::string view = View(m);
  EXPECT_EQ(Count(view, "  Env:    local -> local"), 1);
  EXPECT_EQ(Count(view, "  Port:   8123 -> 0"), 1);
}

TEST_F(WizardViewTest, ColoursWhenTheProfileHasThem) {
  Model plain = At(Step::kCompany);
  plain.company_input.SetValue("");
  EXPECT_EQ(View(plain).find('\x1b'), std::string::npos);
  // The copy is taken before the profile is set, so plain stays available for the comparison with
  // the stripped text.
  Model coloured = plain;
  SetProfile(coloured, ColorProfile::kTrueColor, true);
  const std::string view = View(coloured);
  EXPECT_NE(view.find("\x1b[1;38;2;255;82;82m[Validation Error]"), std::string::npos) << view;
  // Code 7 switches reverse video on and 27 switches only that off again, so just one cell is
  // drawn reversed.
  EXPECT_NE(view.find("\x1b[7mE\x1b[27m"), std::string::npos) << "reverse-video cursor";
  EXPECT_EQ(tui::StripAnsi(view), View(plain)) << "colours change nothing but colours";
  // Nor do they at a known size, where escapes must not count as cells when lines are fitted.
  for (const Scene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    // The size is set before the copy is made, so the two models differ in their profile alone.
    // Any difference after stripping then comes from escapes counted as width.
    Model sized = Sized(scene.model, 60, 24);
    Model sized_coloured = sized;
    SetProfile(sized_coloured, ColorProfile::kTrueColor, false);
    EXPECT_EQ(tui::StripAnsi(View(sized_coloured)), View(sized));
  }

  Model apps = At(Step::kApps);
  // Only a ticked row is looked at: the colour code has to stand directly before its "[x]".
  apps.apps_selected[1] = true;
  SetProfile(apps, ColorProfile::kTrueColor, true);
  EXPECT_NE(View(apps).find("\x1b[38;2;0;230;118m[x]"), std::string::npos);
}

}  // namespace
}  // namespace orvik::screens

// The setup wizard as a pure model: start states from flags and an existing configuration,
// then key sequences through Update, checked against the step, the values and the outcome.
#include "screens/wizard_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "screens/wizard_update.h"
#include "tui/key.h"
#include "tui/text_input.h"

namespace orvik::screens {
namespace {

using config::App;
using config::Config;
using tui::KeyType;

// Every test starts in normal mode with the auto-check step shown.
class WizardModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"MOCK_LOG_PATH", "ORVIK_SKIP_AUTO_CHECK_STEP", "ORVIK_DEFAULT_IMAGE"}) {
      ::unsetenv(name);
    }
  }
  void TearDown() override { SetUp(); }
};

// Keys written as words: "tab", "shift+tab", "enter", "up", "down", "left", "right", "space",
// "ctrl+c", "ctrl+u" (clears the input), "backspace", "eof", "=text" typed one rune at a time
// and "+text" pasted whole ("_" stands for a blank in both).
std::vector<tui::Msg> Keys(const std::string& script) {
  static const std::vector<std::pair<std::string, KeyType>> kNamed = {
      {"tab", KeyType::kTab},      {"shift+tab", KeyType::kShiftTab}, {"enter", KeyType::kEnter},
      {"up", KeyType::kUp},        {"down", KeyType::kDown},          {"left", KeyType::kLeft},
      {"right", KeyType::kRight},  {"space", KeyType::kSpace},        {"ctrl+c", KeyType::kCtrlC},
      {"ctrl+u", KeyType::kCtrlU}, {"backspace", KeyType::kBackspace}};
  std::vector<tui::Msg> msgs;
  std::istringstream words(script);
  for (std::string word; words >> word;) {
    if (word == "eof") {
      msgs.push_back(tui::EofMsg{});
      continue;
    }
    if (word.starts_with("+")) {
      std::string text = word.substr(1);
      std::replace(text.begin(), text.end(), '_', ' ');
      msgs.push_back(tui::PasteMsg{text});
      continue;
    }
    if (word.starts_with("=")) {
      for (char c : word.substr(1))
        msgs.push_back(tui::RuneKey(std::string(1, c == '_' ? ' ' : c)));
      continue;
    }
    bool found = false;
    for (const auto& [name, type] : kNamed) {
      if (word == name) {
        msgs.push_back(type == KeyType::kSpace ? tui::RuneKey(" ") : tui::Key(type));
        found = true;
      }
    }
    if (!found) ADD_FAILURE() << "unknown key word " << word;
  }
  return msgs;
}

// Feeds the keys; returns whether the last one asked to quit.
bool Press(Model& m, const std::string& script) {
  bool quit = false;
  for (const tui::Msg& msg : Keys(script)) quit = Update(m, msg).IsQuit();
  return quit;
}

Config Loaded(std::string environment = "local", int port = 8123) {
  Config c;
  c.company = "Loaded Co";
  c.host_name = "http://loaded.local:9000";
  c.port = port;
  c.environment = std::move(environment);
  c.admin_password = "loadedpw";
  c.image = "registry.example/loaded";
  c.version = "2.0.0";
  c.db_root_password = "rootpw";
  c.db_password = "dbpw";
  return c;
}

WizardFlags AllFlags() {
  return {.name = "Flag Co", .port = 9090, .has_port = true, .env = "staging"};
}

std::string ErrorText(const Status& st) { return st ? "" : st.error().Text(); }

struct Case {
  std::string name;
  WizardFlags flags;
  std::optional<Config> loaded;
  std::string keys;
  int step;
  bool aborted = false;
  bool completed = false;
  std::function<void(const Model&)> check = nullptr;
};

// "tab" from step 0 through 6 with the (valid) defaults.
const std::string kToApps = "tab tab tab tab tab tab tab";

TEST_F(WizardModelTest, KeySequences) {
  const std::vector<Case> cases = {
      {"starts at step 0", {}, {}, "", 0},
      {"tab walks 0..7", {}, {}, kToApps, 7},
      {"enter walks too", {}, {}, "enter enter enter enter enter enter enter", 7},
      {"apps without custom go to 11", {}, {}, kToApps + " tab", 11},
      {"auto-check leads to the summary", {}, {}, kToApps + " tab enter", 9},
      {"empty confirmation completes", {}, {}, kToApps + " tab enter enter", 9, false, true},
      {"yes confirmation completes", {}, {}, kToApps + " tab enter =yes enter", 9, false, true},
      {"N at the summary aborts", {}, {}, kToApps + " tab enter =N enter", 9, true, false},
      {"ctrl+c at step 0 aborts", {}, {}, "ctrl+c", 0, true},
      {"ctrl+c at the apps aborts", {}, {}, kToApps + " ctrl+c", 7, true},
      {"flags start at 1 and skip to 4", AllFlags(), {}, "tab", 4},
      {"first visible step cannot go back", AllFlags(), {}, "shift+tab", 1},
      {"back from 4 skips 3 and 2", AllFlags(), {}, "tab shift+tab", 1},
      {"blank company cannot be left", {}, {}, "ctrl+u +__ tab", 0},
      {"a pasted lone blank is the space key",
       {},
       {},
       "ctrl+u +_ =a",
       0,
       false,
       false,
       [](const Model& m) { EXPECT_EQ(m.company_input.Value(), "a"); }},
      {"space does not reach the company",
       {},
       {},
       "ctrl+u =a space =b",
       0,
       false,
       false,
       [](const Model& m) { EXPECT_EQ(m.company_input.Value(), "ab"); }},
      {"left at step 0 moves the text cursor",
       {},
       {},
       "left left",
       0,
       false,
       false,
       [](const Model& m) { EXPECT_EQ(m.company_input.Position(), 5u); }},
      {"right at step 0 goes forward", {}, {}, "right", 1},
      {"left at step 1 goes back", {}, {}, "tab left", 0},
      {"up at step 2 goes back", {}, {}, "tab tab up", 1},
      {"down at step 2 goes forward", {}, {}, "tab tab down", 3},
      {"left at step 4 stays", {}, {}, "tab tab tab tab left", 4},
      {"right at step 4 goes forward", {}, {}, "tab tab tab tab right", 5},
      {"left at step 6 goes back", {}, {}, "tab tab tab tab tab tab left", 5},
      {"down and right at step 6 stay", {}, {}, "tab tab tab tab tab tab down right", 6},
      {"port with a leading blank", {}, {}, "tab tab ctrl+u +_80 tab", 2},
      {"port 0", {}, {}, "tab tab ctrl+u =0 tab", 2},
      {"port 65536", {}, {}, "tab tab ctrl+u =65536 tab", 2},
      {"port with a letter", {}, {}, "tab tab ctrl+u =80a tab", 2},
      {"empty port", {}, {}, "tab tab ctrl+u tab", 2},
      {"port 1", {}, {}, "tab tab ctrl+u =1 tab", 3},
      {"port 65535", {}, {}, "tab tab ctrl+u =65535 tab", 3},
      {"password of three", {}, {}, "tab tab tab tab ctrl+u =abc tab", 4},
      {"password of four", {}, {}, "tab tab tab tab ctrl+u =abcd tab", 5},
      {"blank image", {}, {}, "tab tab tab tab tab ctrl+u +__ tab", 5},
      {"blank version", {}, {}, "tab tab tab tab tab tab ctrl+u +__ enter", 6},
      {"environment wraps upwards",
       {},
       {},
       "tab tab tab up",
       3,
       false,
       false,
       [](const Model& m) { EXPECT_EQ(m.env_index, 2); }},
      {"environment wraps downwards",
       {},
       {},
       "tab tab tab down down down right",
       3,
       false,
       false,
       [](const Model& m) { EXPECT_EQ(m.env_index, 1); }},
      {"app cursor wraps and space toggles",
       {},
       {},
       kToApps + " up space left space",
       7,
       false,
       false,
       [](const Model& m) {
         EXPECT_EQ(m.app_cursor, 3);
         EXPECT_EQ(m.apps_selected, (std::array<bool, 5>{false, false, false, true, true}));
       }},
      {"space twice unticks",
       {},
       {},
       kToApps + " down space space",
       7,
       false,
       false,
       [](const Model& m) { EXPECT_FALSE(m.apps_selected[1]); }},
      {"custom opens step 10", {}, {}, kToApps + " up space tab", 10},
      {"step 10 back to 7", {}, {}, kToApps + " up space tab shift+tab", 7},
      {"step 11 back to 10 when custom", {}, {}, kToApps + " up space tab tab up", 10},
      {"step 11 back to 7 without custom", {}, {}, kToApps + " tab shift+tab", 7},
      {"summary back to 11", {}, {}, kToApps + " tab enter shift+tab", 11},
      {"auto-check x cannot be left", {}, {}, kToApps + " tab =x enter", 11},
      {"auto-check Y",
       {},
       {},
       kToApps + " tab =Y enter",
       9,
       false,
       false,
       [](const Model& m) { EXPECT_TRUE(AutoCheckChosen(m)); }},
      {"tab at 11 stays", {}, {}, kToApps + " tab tab", 11},
      {"tab at the summary stays", {}, {}, kToApps + " tab enter tab", 9},
      {"up at the summary stays", {}, {}, kToApps + " tab enter up", 9},
      {"custom URLs parsed on leaving 10",
       {},
       {},
       kToApps + " up space tab +_https://github.com/o/Wiki.git_,_,git@github.com:o/gantt.git, tab",
       11,
       false,
       false,
       [](const Model& m) {
         EXPECT_EQ(m.custom_apps, (config::AppsList{{"wiki", "https://github.com/o/Wiki.git"},
                                                    {"gantt", "git@github.com:o/gantt.git"}}));
       }},
      // A custom URL whose app name is no package name (or empty) cannot be left: the name
      // would reach bench and compose.yml.
      {"custom URL named my-app stays at 10",
       {},
       {},
       kToApps + " up space tab +https://github.com/o/wiki.git,https://github.com/o/my-app.git tab",
       10,
       false,
       false,
       [](const Model& m) {
         EXPECT_TRUE(m.custom_apps.empty());
         EXPECT_EQ(ErrorText(CustomAppsStatus(m)),
                   "invalid app name \"my-app\": use letters, digits and \"_\", not starting "
                   "with a digit");
       }},
      {"custom URL without a name stays at 10",
       {},
       {},
       kToApps + " up space tab +https://github.com/o/ tab",
       10},
      {"custom URL corrected leaves 10",
       {},
       {},
       kToApps + " up space tab +https://github.com/o/my-app.git tab ctrl+u " +
           "+https://github.com/o/MyApp2.git tab",
       11,
       false,
       false,
       [](const Model& m) {
         EXPECT_EQ(m.custom_apps,
                   (config::AppsList{{"myapp2", "https://github.com/o/MyApp2.git"}}));
       }},
      {"eof with a valid form completes", {}, {}, "tab eof", 1, false, true},
      {"eof with the company cleared aborts", {}, {}, "ctrl+u eof", 0, true, false},
      {"eof with a bad port aborts", {}, {}, "tab tab ctrl+u =99999 tab tab eof", 2, true},
      {"loaded local kept leads to 9", {}, Loaded(), kToApps + " tab enter", 9},
      {"loaded local, production chosen, leads to 8",
       {},
       Loaded(),
       "tab tab tab up tab tab tab tab tab enter",
       8},
      {"loaded port changed leads to 8",
       {},
       Loaded(),
       "tab tab ctrl+u =8124 tab tab tab tab tab tab enter",
       8},
      {"capital stored environment leads to 8", {}, Loaded("Local"), kToApps + " tab enter", 8},
      {"warning n stays", {}, Loaded("Local"), kToApps + " tab enter =n enter", 8},
      {"warning empty goes on", {}, Loaded("Local"), kToApps + " tab enter enter", 9},
      {"warning Y goes on and confirms",
       {},
       Loaded("Local"),
       kToApps + " tab enter =Y enter enter",
       9,
       false,
       true},
      {"back from the warning goes to 11",
       {},
       Loaded("Local"),
       kToApps + " tab enter shift+tab",
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m = NewModel("shop", c.loaded, c.flags);
    Press(m, c.keys);
    EXPECT_EQ(m.step, c.step);
    EXPECT_EQ(m.aborted, c.aborted);
    EXPECT_EQ(m.completed, c.completed);
    if (c.check) c.check(m);
  }
}

TEST_F(WizardModelTest, QuitOnlyOnCtrlCSummaryEnterAndEof) {
  Model m = NewModel("shop", std::nullopt, {});
  EXPECT_FALSE(Press(m, kToApps + " tab enter"));
  EXPECT_TRUE(Press(m, "enter"));
  Model eof = NewModel("shop", std::nullopt, {});
  EXPECT_TRUE(Press(eof, "eof"));
  Model abort = NewModel("shop", std::nullopt, {});
  EXPECT_TRUE(Press(abort, "tab ctrl+c"));
}

TEST_F(WizardModelTest, FocusFollowsTheStep) {
  Model m = NewModel("shop", std::nullopt, {});
  EXPECT_TRUE(m.company_input.Focused());
  Press(m, "tab tab tab");  // environment: no input
  EXPECT_FALSE(m.company_input.Focused());
  EXPECT_FALSE(m.port_input.Focused());
  EXPECT_FALSE(m.admin_pwd_input.Focused());
  Press(m, "tab");
  EXPECT_TRUE(m.admin_pwd_input.Focused());
  Press(m, "tab tab tab tab enter");
  EXPECT_EQ(m.step, 9);
  EXPECT_TRUE(m.confirm_input.Focused());
  EXPECT_FALSE(m.auto_check_input.Focused());
}

TEST_F(WizardModelTest, SkipAutoCheckStepOnlyForExactlyOne) {
  ::setenv("ORVIK_SKIP_AUTO_CHECK_STEP", "1", 1);
  Model skip = NewModel("shop", std::nullopt, {});
  Press(skip, kToApps + " tab");
  EXPECT_EQ(skip.step, 9);
  Model from_custom = NewModel("shop", std::nullopt, {});
  Press(from_custom, kToApps + " up space tab tab");
  EXPECT_EQ(from_custom.step, 9);
  Press(from_custom, "shift+tab");
  EXPECT_EQ(from_custom.step, 10);  // 11 is skipped; custom is ticked
  Press(skip, "shift+tab");
  EXPECT_EQ(skip.step, 7);

  ::setenv("ORVIK_SKIP_AUTO_CHECK_STEP", "true", 1);
  Model shown = NewModel("shop", std::nullopt, {});
  Press(shown, kToApps + " tab");
  EXPECT_EQ(shown.step, 11);
}

TEST_F(WizardModelTest, NormalModeDefaults) {
  Model m = NewModel("shop", std::nullopt, {});
  EXPECT_EQ(m.company_input.Value(), "ERPNext");
  EXPECT_EQ(m.company_input.Placeholder(), "ERPNext");
  EXPECT_EQ(m.host_name_input.Value(), "http://localhost:8123");
  EXPECT_EQ(m.port_input.Value(), "8123");
  EXPECT_EQ(m.admin_pwd_input.Value().size(), 16u);
  EXPECT_EQ(m.admin_pwd_input.GetEchoMode(), tui::EchoMode::kPassword);
  EXPECT_NE(m.admin_pwd_input.Value(), NewModel("shop", std::nullopt, {}).admin_pwd_input.Value());
  EXPECT_EQ(m.version_input.Value(), "1.0.0");
  EXPECT_EQ(m.warn_input.Value(), "");
  EXPECT_EQ(m.warn_input.Placeholder(), "y");
  EXPECT_EQ(m.auto_check_input.Placeholder(), "n");
  EXPECT_EQ(m.apps_selected, (std::array<bool, 5>{}));
  EXPECT_EQ(m.project_name, "shop");
}

TEST_F(WizardModelTest, SimulationModeDefaults) {
  ::setenv("MOCK_LOG_PATH", "/tmp/mock.log", 1);
  Model m = NewModel("shop", std::nullopt, {});
  EXPECT_EQ(m.company_input.Value(), "Corvane Technology");
  EXPECT_EQ(m.host_name_input.Value(), "http://erp.corvane.local:8080");
  EXPECT_EQ(m.port_input.Value(), "8080");
  EXPECT_EQ(m.admin_pwd_input.Value(), "tulip");
  EXPECT_EQ(m.apps_selected, (std::array<bool, 5>{true, true, true, true, false}));
}

TEST_F(WizardModelTest, FlagsThenLoadedConfiguration) {
  WizardFlags flags = AllFlags();
  flags.env = "PRODUCTION";
  Model flagged = NewModel("shop", std::nullopt, flags);
  EXPECT_EQ(flagged.company_input.Value(), "Flag Co");
  EXPECT_EQ(flagged.port_input.Value(), "9090");
  EXPECT_EQ(flagged.env_index, 2);
  EXPECT_EQ(flagged.auto_check_input.Value(), "");

  Config loaded = Loaded("Staging", 7000);
  loaded.auto_check_version = true;
  Model m = NewModel("shop", loaded, AllFlags());
  EXPECT_EQ(m.step, 1);  // the flags still skip
  EXPECT_EQ(m.company_input.Value(), "Loaded Co");
  EXPECT_EQ(m.host_name_input.Value(), "http://loaded.local:9000");
  EXPECT_EQ(m.port_input.Value(), "7000");
  EXPECT_EQ(m.admin_pwd_input.Value(), "loadedpw");
  EXPECT_EQ(m.image_input.Value(), "registry.example/loaded");
  EXPECT_EQ(m.version_input.Value(), "2.0.0");
  EXPECT_EQ(m.auto_check_input.Value(), "y");
  EXPECT_EQ(m.env_index, 1);
  EXPECT_EQ(m.original_env, "Staging");
  EXPECT_EQ(m.original_port, 7000);

  WizardFlags check_flag;
  check_flag.auto_check_version = true;
  EXPECT_EQ(NewModel("shop", std::nullopt, check_flag).auto_check_input.Value(), "y");
  Config unknown_env = Loaded("qa", 0);
  Model kept = NewModel("shop", unknown_env, {});
  EXPECT_EQ(kept.env_index, 0);
  EXPECT_EQ(kept.port_input.Value(), "8123");
  EXPECT_EQ(kept.original_port, 0);
}

TEST_F(WizardModelTest, LoadedAppsTickKnownAndCollectCustom) {
  Config loaded = Loaded();
  loaded.apps = {{"crm", ""},
                 {"HRMS", ""},  // not "hrms": names compare exactly
                 {"wiki", "https://github.com/o/wiki.git"},
                 {"orphan", ""},
                 {"gantt", "git@github.com:o/gantt.git"}};
  Model m = NewModel("shop", loaded, {});
  EXPECT_EQ(m.apps_selected, (std::array<bool, 5>{false, false, true, false, true}));
  EXPECT_EQ(m.custom_apps, (config::AppsList{{"wiki", "https://github.com/o/wiki.git"},
                                             {"gantt", "git@github.com:o/gantt.git"}}));
  EXPECT_EQ(m.custom_app_input.Value(),
            "https://github.com/o/wiki.git, git@github.com:o/gantt.git");

  // Leaving the apps with custom unticked drops what the configuration brought.
  Press(m, kToApps + " up space tab");
  EXPECT_EQ(m.step, 11);
  EXPECT_TRUE(m.custom_apps.empty());

  ::setenv("MOCK_LOG_PATH", "/tmp/mock.log", 1);
  Config no_apps = Loaded();
  EXPECT_EQ(NewModel("shop", no_apps, {}).apps_selected,
            (std::array<bool, 5>{true, true, true, true, false}));
}

// A flag that would not pass its step's rule does not settle the step.
TEST_F(WizardModelTest, InvalidFlagValuesAreAskedFor) {
  EXPECT_TRUE(IsStepSkipped(0, {.name = "Acme"}));
  EXPECT_FALSE(IsStepSkipped(0, {.name = "   "}));
  EXPECT_TRUE(IsStepSkipped(2, {.port = 8000, .has_port = true}));
  EXPECT_FALSE(IsStepSkipped(2, {.port = 70000, .has_port = true}));
  EXPECT_TRUE(IsStepSkipped(3, {.env = "local"}));
  EXPECT_FALSE(IsStepSkipped(11, {}));
  for (int step : {1, 4, 5, 6, 7, 8, 9, 10}) EXPECT_FALSE(IsStepSkipped(step, AllFlags()));

  Model m = NewModel("shop", std::nullopt, {.port = 70000, .has_port = true, .env = "local"});
  EXPECT_EQ(m.port_input.Value(), "70000");
  Press(m, "tab tab");
  EXPECT_EQ(m.step, 2);
}

TEST_F(WizardModelTest, ParseCustomAppURL) {
  const std::vector<std::array<std::string, 3>> cases = {
      {"https://github.com/owner/Wiki.git", "wiki", "https://github.com/owner/Wiki.git"},
      {"  git@github.com:owner/gantt.git ", "gantt", "git@github.com:owner/gantt.git"},
      {"git@github.com:gantt.git", "gantt", "git@github.com:gantt.git"},
      {"https://github.com/owner/", "", "https://github.com/owner/"},
      {"plain", "plain", "plain"},
  };
  for (const auto& [url, name, repo] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(ParseCustomAppURL(url), (std::pair<std::string, std::string>{name, repo}));
  }
}

TEST_F(WizardModelTest, ConfirmationStep) {
  Model fresh = NewModel("shop", std::nullopt, {});
  fresh.env_index = 2;
  EXPECT_EQ(GetConfirmationStepNumber(fresh), 9);
  Model m = NewModel("shop", Loaded(), {});
  EXPECT_EQ(GetConfirmationStepNumber(m), 9);
  m.port_input.SetValue(" 8123 ");
  EXPECT_EQ(GetConfirmationStepNumber(m), 9);  // the trimmed text counts here
  m.port_input.SetValue("abc");
  EXPECT_EQ(GetConfirmationStepNumber(m), 8);
  EXPECT_EQ(CurrentPort(m), 0);
}

}  // namespace
}  // namespace orvik::screens

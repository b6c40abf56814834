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
#include "support/scoped_env.h"
#include "tui/key.h"
#include "tui/text_input.h"

namespace orvik::screens {
namespace wizard {
// Failures name the step by its number.
void PrintTo(Step step, std::ostream* os) { *os << "step " << Number(step); }
}  // namespace wizard

namespace {

using config::App;
using config::Config;
using tui::KeyType;
using wizard::Step;

// Every test starts in normal mode with the auto-check step shown.
class WizardModelTest : public ::testing::Test {
 protected:
  // Cleared for each test and given back after it.
  fakes::EnvScope env_{fakes::EnvScope::Values{{"MOCK_LOG_PATH", std::nullopt},
                                               {"ORVIK_SKIP_AUTO_CHECK_STEP", std::nullopt},
                                               {"ORVIK_DEFAULT_IMAGE", std::nullopt}}};
};

// Keys written as words: "tab", "shift+tab", "enter", "up", "down", "left", "right", "space",
// "ctrl+c", "ctrl+u" (clears the input), "backspace", "eof", "=text" typed one rune at a time
// and "+text" pasted whole ("_" stands for a blank in both).
std::vector<tui::Msg> Keys(const std::string& script) {
  // The words that become a single key message. "space" is in the table but is sent as the rune "
  // ", not as a kSpace key, further down.
  static const std::vector<std::pair<std::string, KeyType>> kNamed = {
      {"tab", KeyType::kTab},      {"shift+tab", KeyType::kShiftTab}, {"enter", KeyType::kEnter},
      {"up", KeyType::kUp},        {"down", KeyType::kDown},          {"left", KeyType::kLeft},
      {"right", KeyType::kRight},  {"space", KeyType::kSpace},        {"ctrl+c", KeyType::kCtrlC},
      {"ctrl+u", KeyType::kCtrlU}, {"backspace", KeyType::kBackspace}};
  std::vector<tui::Msg> msgs;
  std::istringstream words(script);
  // Words are split at blanks, which is why a blank inside typed or pasted text has to be written
  // as "_".
  for (std::string word; words >> word;) {
    if (word == "eof") {
      msgs.push_back(tui::EofMsg{});
      continue;
    }
    // A paste arrives as one message with the whole text, so rules that look at the text as a unit
    // are exercised differently from typing.
    if (word.starts_with("+")) {
      std::string text = word.substr(1);
      std::replace(text.begin(), text.end(), '_', ' ');
      msgs.push_back(tui::PasteMsg{text});
      continue;
    }
    if (word.starts_with("=")) {
      // Goes byte by byte, so typed text in a script has to be ASCII; a longer UTF-8 character
      // would be cut into several messages.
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
    // Records a failure without stopping, so a mistyped word cannot pass as a key that did
    // nothing.
    if (!found) ADD_FAILURE() << "unknown key word " << word;
  }
  return msgs;
}

// Feeds the keys; returns whether the last one asked to quit.
bool Press(Model& m, const std::string& script) {
  bool quit = false;
  // quit is overwritten by each message, so an earlier request to quit is forgotten and the
  // remaining keys are still fed. An empty script gives false.
  for (const tui::Msg& msg : Keys(script)) quit = Update(m, msg).IsQuit();
  return quit;
}

// The default environment and port equal the wizard's own defaults, so keeping them causes no
// warning. The texts differ from the defaults, so a test can tell where a value came from. The
// host name carries port 9000 on purpose: it must be kept as stored and not rebuilt from port
// 8123.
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

// These settle steps 0, 2 and 3, so a wizard given these flags starts at the host name, and one
// step forward lands on the password.
WizardFlags AllFlags() {
  return {.name = "Flag Co", .port = 9090, .has_port = true, .env = "staging"};
}

std::string ErrorText(const Status& st) { return st ? "" : st.error().Text(); }

// One key sequence and the state it must end in. aborted and completed are both false while the
// wizard is still running, and check, when set, looks at further values of the final model.
struct Case {
  std::string name;
  WizardFlags flags;
  std::optional<Config> loaded;
  std::string keys;
  Step step;
  bool aborted = false;
  bool completed = false;
  std::function<void(const Model&)> check = nullptr;
};

// "tab" from step 0 through 6 with the (valid) defaults.
const std::string kToApps = "tab tab tab tab tab tab tab";

// The step numbers in the names follow the enum and not the path. The user walks 0 to 7, then 10
// if the custom entry is ticked, then 11, then 8 if a loaded environment or port would change, and
// last 9, the summary.
TEST_F(WizardModelTest, KeySequences) {
  // Some counts behind the rows: the default company "ERPNext" has 7 characters with the cursor at
  // the end, so two lefts give position 5. Up from environment 0 wraps to 2; three downs come back
  // to 0, and right then moves on to 1, because on a list the side arrows move the choice and not
  // the step. On the apps they do the same.
  const std::vector<Case> cases = {
      {"starts at step 0", {}, {}, "", Step::kCompany},
      {"tab walks 0..7", {}, {}, kToApps, Step::kApps},
      {"enter walks too", {}, {}, "enter enter enter enter enter enter enter", Step::kApps},
      {"apps without custom go to 11", {}, {}, kToApps + " tab", Step::kAutoCheck},
      {"auto-check leads to the summary", {}, {}, kToApps + " tab enter", Step::kConfirm},
      {"empty confirmation completes",
       {},
       {},
       kToApps + " tab enter enter",
       Step::kConfirm,
       false,
       true},
      {"yes confirmation completes",
       {},
       {},
       kToApps + " tab enter =yes enter",
       Step::kConfirm,
       false,
       true},
      {"N at the summary aborts",
       {},
       {},
       kToApps + " tab enter =N enter",
       Step::kConfirm,
       true,
       false},
      {"ctrl+c at step 0 aborts", {}, {}, "ctrl+c", Step::kCompany, true},
      {"ctrl+c at the apps aborts", {}, {}, kToApps + " ctrl+c", Step::kApps, true},
      {"flags start at 1 and skip to 4", AllFlags(), {}, "tab", Step::kAdminPassword},
      {"first visible step cannot go back", AllFlags(), {}, "shift+tab", Step::kHostName},
      {"back from 4 skips 3 and 2", AllFlags(), {}, "tab shift+tab", Step::kHostName},
      {"blank company cannot be left", {}, {}, "ctrl+u +__ tab", Step::kCompany},
      {"left at step 0 moves the text cursor",
       {},
       {},
       "left left",
       Step::kCompany,
       false,
       false,
       [](const Model& m) { EXPECT_EQ(m.company_input.Position(), 5u); }},
      {"right at step 0 goes forward", {}, {}, "right", Step::kHostName},
      {"left at step 1 goes back", {}, {}, "tab left", Step::kCompany},
      {"up at step 2 goes back", {}, {}, "tab tab up", Step::kHostName},
      {"down at step 2 goes forward", {}, {}, "tab tab down", Step::kEnvironment},
      {"left at step 4 stays", {}, {}, "tab tab tab tab left", Step::kAdminPassword},
      {"right at step 4 goes forward", {}, {}, "tab tab tab tab right", Step::kImage},
      {"left at step 6 goes back", {}, {}, "tab tab tab tab tab tab left", Step::kImage},
      {"down and right at step 6 stay",
       {},
       {},
       "tab tab tab tab tab tab down right",
       Step::kVersion},
      {"port with a leading blank", {}, {}, "tab tab ctrl+u +_80 tab", Step::kPort},
      {"port 0", {}, {}, "tab tab ctrl+u =0 tab", Step::kPort},
      {"port 65536", {}, {}, "tab tab ctrl+u =65536 tab", Step::kPort},
      {"port with a letter", {}, {}, "tab tab ctrl+u =80a tab", Step::kPort},
      {"empty port", {}, {}, "tab tab ctrl+u tab", Step::kPort},
      {"port 1", {}, {}, "tab tab ctrl+u =1 tab", Step::kEnvironment},
      {"port 65535", {}, {}, "tab tab ctrl+u =65535 tab", Step::kEnvironment},
      {"password of three", {}, {}, "tab tab tab tab ctrl+u =abc tab", Step::kAdminPassword},
      {"password of four", {}, {}, "tab tab tab tab ctrl+u =abcd tab", Step::kImage},
      {"blank image", {}, {}, "tab tab tab tab tab ctrl+u +__ tab", Step::kImage},
      {"blank version", {}, {}, "tab tab tab tab tab tab ctrl+u +__ enter", Step::kVersion},
      {"environment wraps upwards",
       {},
       {},
       "tab tab tab up",
       Step::kEnvironment,
       false,
       false,
       [](const Model& m) { EXPECT_EQ(m.env_index, 2); }},
      {"environment wraps downwards",
       {},
       {},
       "tab tab tab down down down right",
       Step::kEnvironment,
       false,
       false,
       [](const Model& m) { EXPECT_EQ(m.env_index, 1); }},
      {"app cursor wraps and space toggles",
       {},
       {},
       kToApps + " up space left space",
       Step::kApps,
       false,
       false,
       [](const Model& m) {
         // From entry 0, up wraps to 4, which space ticks; left moves to 3, which space ticks as
         // well.
         EXPECT_EQ(m.app_cursor, 3);
         EXPECT_EQ(m.apps_selected, (std::array<bool, 5>{false, false, false, true, true}));
       }},
      {"space twice unticks",
       {},
       {},
       kToApps + " down space space",
       Step::kApps,
       false,
       false,
       [](const Model& m) { EXPECT_FALSE(m.apps_selected[1]); }},
      {"custom opens step 10", {}, {}, kToApps + " up space tab", Step::kCustomApps},
      {"step 10 back to 7", {}, {}, kToApps + " up space tab shift+tab", Step::kApps},
      {"step 11 back to 10 when custom",
       {},
       {},
       kToApps + " up space tab tab up",
       Step::kCustomApps},
      {"step 11 back to 7 without custom", {}, {}, kToApps + " tab shift+tab", Step::kApps},
      {"summary back to 11", {}, {}, kToApps + " tab enter shift+tab", Step::kAutoCheck},
      {"auto-check x cannot be left", {}, {}, kToApps + " tab =x enter", Step::kAutoCheck},
      {"auto-check Y",
       {},
       {},
       kToApps + " tab =Y enter",
       Step::kConfirm,
       false,
       false,
       [](const Model& m) { EXPECT_TRUE(AutoCheckChosen(m)); }},
      {"tab at 11 stays", {}, {}, kToApps + " tab tab", Step::kAutoCheck},
      {"tab at the summary stays", {}, {}, kToApps + " tab enter tab", Step::kConfirm},
      {"up at the summary stays", {}, {}, kToApps + " tab enter up", Step::kConfirm},
      {"custom URLs parsed on leaving 10",
       {},
       {},
       kToApps + " up space tab +_https://github.com/o/Wiki.git_,_,git@github.com:o/gantt.git, tab",
       Step::kAutoCheck,
       false,
       false,
       [](const Model& m) {
         // The pasted text has four pieces between its commas: two URLs, a single blank and an
         // empty end. The last two are dropped. The name is lower-cased to "wiki", while the URL
         // keeps its capital W.
         EXPECT_EQ(m.custom_apps, (config::AppsList{{"wiki", "https://github.com/o/Wiki.git"},
                                                    {"gantt", "git@github.com:o/gantt.git"}}));
       }},
      // A custom URL whose app name is no package name (or empty) cannot be left: the name
      // would reach bench and compose.yml.
      {"custom URL named my-app stays at 10",
       {},
       {},
       kToApps + " up space tab +https://github.com/o/wiki.git,https://github.com/o/my-app.git tab",
       Step::kCustomApps,
       false,
       false,
       [](const Model& m) {
         // The first URL, wiki.git, is valid, but nothing is stored while one entry is refused, so
         // the list is taken over whole or not at all.
         EXPECT_TRUE(m.custom_apps.empty());
         EXPECT_EQ(ErrorText(CustomAppsStatus(m)),
                   "invalid app name \"my-app\": use letters, digits and \"_\", not starting "
                   "with a digit");
       }},
      {"custom URL without a name stays at 10",
       {},
       {},
       kToApps + " up space tab +https://github.com/o/ tab",
       Step::kCustomApps},
      {"custom URL corrected leaves 10",
       {},
       {},
       kToApps + " up space tab +https://github.com/o/my-app.git tab ctrl+u " +
           "+https://github.com/o/MyApp2.git tab",
       Step::kAutoCheck,
       false,
       false,
       [](const Model& m) {
         // After the refusal, ctrl+u clears the input and the second URL replaces the first; no
         // trace of my-app may remain in the list.
         EXPECT_EQ(m.custom_apps,
                   (config::AppsList{{"myapp2", "https://github.com/o/MyApp2.git"}}));
       }},
      {"eof with a valid form completes", {}, {}, "tab eof", Step::kHostName, false, true},
      {"eof with the company cleared aborts", {}, {}, "ctrl+u eof", Step::kCompany, true, false},
      {"eof with a bad port aborts",
       {},
       {},
       "tab tab ctrl+u =99999 tab tab eof",
       Step::kPort,
       true},
      {"loaded local kept leads to 9", {}, Loaded(), kToApps + " tab enter", Step::kConfirm},
      {"loaded local, production chosen, leads to 8",
       {},
       Loaded(),
       "tab tab tab up tab tab tab tab tab enter",
       Step::kWarning},
      {"loaded port changed leads to 8",
       {},
       Loaded(),
       "tab tab ctrl+u =8124 tab tab tab tab tab tab enter",
       Step::kWarning},
      {"capital stored environment leads to 8",
       {},
       Loaded("Local"),
       kToApps + " tab enter",
       Step::kWarning},
      {"warning n stays", {}, Loaded("Local"), kToApps + " tab enter =n enter", Step::kWarning},
      {"warning empty goes on", {}, Loaded("Local"), kToApps + " tab enter enter", Step::kConfirm},
      {"warning Y goes on and confirms",
       {},
       Loaded("Local"),
       kToApps + " tab enter =Y enter enter",
       Step::kConfirm,
       false,
       true},
      {"back from the warning goes to 11",
       {},
       Loaded("Local"),
       kToApps + " tab enter shift+tab",
       Step::kAutoCheck},
  };
  // Each case gets a fresh model, so no row depends on the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m = NewModel("shop", c.loaded, c.flags);
    // The result is ignored here; when the model asks to quit is covered by
    // QuitOnlyOnCtrlCSummaryEnterAndEof.
    Press(m, c.keys);
    EXPECT_EQ(m.step, c.step);
    EXPECT_EQ(m.aborted, c.aborted);
    EXPECT_EQ(m.completed, c.completed);
    if (c.check) c.check(m);
  }
}

// Space (the key, or a lone pasted blank) types a blank where one belongs in the answer, keeps its
// list meaning at 3 and 7, and is ignored by the answers that never hold a blank.
TEST_F(WizardModelTest, SpaceTypesABlankOnlyWhereOneBelongs) {
  struct SpaceCase {
    std::string reach;  // keys from the start to the step
    std::optional<Config> loaded;
    Step step;
    std::string typed;  // the step's input after "ctrl+u =a space +_ =b"
  };
  // The script types a, a blank by key, a pasted blank and b. An input that accepts blanks ends
  // with "a  b", with both of them, and one that ignores them with "ab". The warning step is only
  // reached with a loaded configuration that differs from the choice, hence Loaded("Local") in
  // that row.
  const std::vector<SpaceCase> cases = {
      {"", {}, Step::kCompany, "a  b"},
      {"tab", {}, Step::kHostName, "ab"},
      {"tab tab", {}, Step::kPort, "ab"},
      {"tab tab tab tab", {}, Step::kAdminPassword, "a  b"},
      {"tab tab tab tab tab", {}, Step::kImage, "ab"},
      {"tab tab tab tab tab tab", {}, Step::kVersion, "ab"},
      {kToApps + " tab enter", Loaded("Local"), Step::kWarning, "ab"},
      {kToApps + " tab enter", {}, Step::kConfirm, "ab"},
      {kToApps + " up space tab", {}, Step::kCustomApps, "a  b"},
      {kToApps + " tab", {}, Step::kAutoCheck, "ab"},
  };
  for (const SpaceCase& c : cases) {
    SCOPED_TRACE(Number(c.step));
    Model m = NewModel("shop", c.loaded, {});
    Press(m, c.reach);
    // Fatal on purpose: typing at the wrong step would make the checks below meaningless.
    ASSERT_EQ(m.step, c.step);
    Press(m, "ctrl+u =a space +_ =b");
    EXPECT_EQ(InputForStep(m, c.step)->Value(), c.typed);
    // An ignored blank must not act as a key that moves to another step either.
    EXPECT_EQ(m.step, c.step);
  }

  // Steps 3 and 7 have no text input, so they cannot go through the loop above. On the environment
  // a blank leaves the choice at 0.
  Model environment = NewModel("shop", std::nullopt, {});
  Press(environment, "tab tab tab space +_");
  EXPECT_EQ(environment.step, Step::kEnvironment);
  EXPECT_EQ(environment.env_index, 0);
  Model apps = NewModel("shop", std::nullopt, {});
  // Down moves to entry 1 and the space key ticks it; down again moves to 2 and the pasted blank
  // ticks that one, so both ways of sending a blank toggle.
  Press(apps, kToApps + " down space down +_");
  EXPECT_EQ(apps.apps_selected, (std::array<bool, 5>{false, true, true, false, false}));

  // Blanks around the comma-separated URLs are fine: the pieces are trimmed.
  Model custom = NewModel("shop", std::nullopt, {});
  Press(custom, kToApps + " up space tab =https://github.com/o/wiki.git, space " +
                    "=https://github.com/o/gantt.git space tab");
  EXPECT_EQ(custom.step, Step::kAutoCheck);
  EXPECT_EQ(custom.custom_apps, (config::AppsList{{"wiki", "https://github.com/o/wiki.git"},
                                                  {"gantt", "https://github.com/o/gantt.git"}}));
}

// The host name follows the port until the user edits it or a configuration brought it.
TEST_F(WizardModelTest, HostNameFollowsThePortUntilEdited) {
  struct HostCase {
    std::string name;
    WizardFlags flags;
    std::optional<Config> loaded;
    std::string keys;
    std::string host;
  };
  // Has everything a stored configuration has except the host name, so there is nothing loaded
  // that the port could not follow.
  Config without_host = Loaded();
  without_host.host_name.clear();
  // The host is updated with every key typed into the port. For 99999 the values 9, 99, 999 and
  // 9999 are valid and followed in turn; the fifth digit passes 65535, so the host stays at 9999.
  // What ends the following is the act of editing, not a difference in the text: typing x and
  // deleting it restores the same host, and it still no longer changes.
  const std::vector<HostCase> cases = {
      {"default", {}, {}, "", "http://localhost:8123"},
      {"port typed", {}, {}, "tab tab ctrl+u =8200", "http://localhost:8200"},
      {"port typed, then back to the host",
       {},
       {},
       "tab tab ctrl+u =8200 up",
       "http://localhost:8200"},
      {"simulation host keeps its name",
       {.simulation = true},
       {},
       "tab tab ctrl+u =8200",
       "http://erp.corvane.local:8200"},
      {"an invalid port leaves the last valid one",
       {},
       {},
       "tab tab ctrl+u =99999",
       "http://localhost:9999"},
      {"host edited first stays",
       {},
       {},
       "tab =/app tab ctrl+u =8200",
       "http://localhost:8123/app"},
      {"an edit undone still counts",
       {},
       {},
       "tab =x backspace tab ctrl+u =8200",
       "http://localhost:8123"},
      {"visited without an edit, it still follows",
       {},
       {},
       "tab tab ctrl+u =8200 shift+tab tab ctrl+u =8300",
       "http://localhost:8300"},
      {"port flag", {.port = 9090, .has_port = true}, {}, "", "http://localhost:9090"},
      {"port flag in simulation",
       {.port = 9090, .has_port = true, .simulation = true},
       {},
       "",
       "http://erp.corvane.local:9090"},
      {"port flag under a loaded host",
       {.port = 9090, .has_port = true},
       Loaded(),
       "",
       "http://loaded.local:9000"},
      {"loaded host stays", {}, Loaded(), "tab tab ctrl+u =8200", "http://loaded.local:9000"},
      {"loaded without a host follows",
       {},
       without_host,
       "tab tab ctrl+u =8200",
       "http://localhost:8200"},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.name);
    Model m = NewModel("shop", c.loaded, c.flags);
    Press(m, c.keys);
    EXPECT_EQ(m.host_name_input.Value(), c.host);
  }
}

TEST_F(WizardModelTest, QuitOnlyOnCtrlCSummaryEnterAndEof) {
  Model m = NewModel("shop", std::nullopt, {});
  // Reaching the summary does not quit; the enter pressed there, in the next line, does. Press
  // reports only on the last key, so the two need separate calls.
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
  // Three tabs leave the company, host and port inputs behind, and none of the checked inputs may
  // keep the focus.
  Press(m, "tab tab tab");  // environment: no input
  EXPECT_FALSE(m.company_input.Focused());
  EXPECT_FALSE(m.port_input.Focused());
  EXPECT_FALSE(m.admin_pwd_input.Focused());
  Press(m, "tab");
  EXPECT_TRUE(m.admin_pwd_input.Focused());
  // From the password: image, version, apps and auto-check by tab, then enter to the summary, as
  // tab does not leave the auto-check step.
  Press(m, "tab tab tab tab enter");
  EXPECT_EQ(m.step, Step::kConfirm);
  EXPECT_TRUE(m.confirm_input.Focused());
  EXPECT_FALSE(m.auto_check_input.Focused());
}

TEST_F(WizardModelTest, SkipAutoCheckStepOnlyForExactlyOne) {
  // Set before the models are built, so the result holds whether the variable is read at the start
  // or at each key.
  env_.Set("ORVIK_SKIP_AUTO_CHECK_STEP", "1");
  Model skip = NewModel("shop", std::nullopt, {});
  Press(skip, kToApps + " tab");
  EXPECT_EQ(skip.step, Step::kConfirm);
  Model from_custom = NewModel("shop", std::nullopt, {});
  // Ticks the custom entry, opens the URL step and leaves it with nothing typed, so an empty list
  // is accepted there.
  Press(from_custom, kToApps + " up space tab tab");
  EXPECT_EQ(from_custom.step, Step::kConfirm);
  Press(from_custom, "shift+tab");
  EXPECT_EQ(from_custom.step, Step::kCustomApps);  // 11 is skipped; custom is ticked
  // Back from the summary without the custom entry ticked skips both 11 and 10 and lands on the
  // apps.
  Press(skip, "shift+tab");
  EXPECT_EQ(skip.step, Step::kApps);

  // Only the text "1" hides the step; "true" has no effect.
  env_.Set("ORVIK_SKIP_AUTO_CHECK_STEP", "true");
  Model shown = NewModel("shop", std::nullopt, {});
  Press(shown, kToApps + " tab");
  EXPECT_EQ(shown.step, Step::kAutoCheck);
}

TEST_F(WizardModelTest, NormalModeDefaults) {
  Model m = NewModel("shop", std::nullopt, {});
  EXPECT_EQ(m.company_input.Value(), "ERPNext");
  EXPECT_EQ(m.company_input.Placeholder(), "ERPNext");
  EXPECT_EQ(m.host_name_input.Value(), "http://localhost:8123");
  EXPECT_EQ(m.port_input.Value(), "8123");
  // The password is generated, so only its length can be compared here; the check against a second
  // model below shows that it is not a constant.
  EXPECT_EQ(m.admin_pwd_input.Value().size(), 16u);
  EXPECT_EQ(m.admin_pwd_input.GetEchoMode(), tui::EchoMode::kPassword);
  EXPECT_NE(m.admin_pwd_input.Value(), NewModel("shop", std::nullopt, {}).admin_pwd_input.Value());
  EXPECT_EQ(m.version_input.Value(), "1.0.0");
  EXPECT_EQ(m.warn_input.Value(), "");
  EXPECT_EQ(m.warn_input.Placeholder(), "y");
  EXPECT_EQ(m.auto_check_input.Placeholder(), "n");
  // A value-initialized array is all false, so no app is ticked at the start.
  EXPECT_EQ(m.apps_selected, (std::array<bool, 5>{}));
  EXPECT_EQ(m.project_name, "shop");
}

TEST_F(WizardModelTest, SimulationModeDefaults) {
  // The host name must already carry the simulation port 8080, without any key pressed.
  Model m = NewModel("shop", std::nullopt, {.simulation = true});
  EXPECT_EQ(m.company_input.Value(), "Corvane Technology");
  EXPECT_EQ(m.host_name_input.Value(), "http://erp.corvane.local:8080");
  EXPECT_EQ(m.port_input.Value(), "8080");
  EXPECT_EQ(m.admin_pwd_input.Value(), "tulip");
  // All the listed apps are ticked except the last entry, which stands for custom URLs and would
  // add a step.
  EXPECT_EQ(m.apps_selected, (std::array<bool, 5>{true, true, true, true, false}));
}

TEST_F(WizardModelTest, FlagsThenLoadedConfiguration) {
  WizardFlags flags = AllFlags();
  // The environment flag is matched without regard to case, so this selects entry 2, production.
  flags.env = "PRODUCTION";
  Model flagged = NewModel("shop", std::nullopt, flags);
  EXPECT_EQ(flagged.company_input.Value(), "Flag Co");
  EXPECT_EQ(flagged.port_input.Value(), "9090");
  EXPECT_EQ(flagged.env_index, 2);
  EXPECT_EQ(flagged.auto_check_input.Value(), "");

  // Every value that AllFlags also sets is different here, so the checks show which source wins:
  // the stored value fills the input, while the flag still decides that the step is skipped.
  Config loaded = Loaded("Staging", 7000);
  loaded.auto_check_version = true;
  Model m = NewModel("shop", loaded, AllFlags());
  EXPECT_EQ(m.step, Step::kHostName);  // the flags still skip
  EXPECT_EQ(m.company_input.Value(), "Loaded Co");
  EXPECT_EQ(m.host_name_input.Value(), "http://loaded.local:9000");
  EXPECT_EQ(m.port_input.Value(), "7000");
  EXPECT_EQ(m.admin_pwd_input.Value(), "loadedpw");
  EXPECT_EQ(m.image_input.Value(), "registry.example/loaded");
  EXPECT_EQ(m.version_input.Value(), "2.0.0");
  EXPECT_EQ(m.auto_check_input.Value(), "y");
  EXPECT_EQ(m.env_index, 1);
  // The stored spelling is kept next to the index it was matched to. The warning compares with
  // this text, which is why a stored "Local" leads to the warning even when local is kept.
  EXPECT_EQ(m.original_env, "Staging");
  EXPECT_EQ(m.original_port, 7000);

  WizardFlags check_flag;
  check_flag.auto_check_version = true;
  EXPECT_EQ(NewModel("shop", std::nullopt, check_flag).auto_check_input.Value(), "y");
  // Neither value is usable: an unknown environment falls back to entry 0 and port 0 leaves the
  // default in the input. original_port still remembers the 0 that was loaded.
  Config unknown_env = Loaded("qa", 0);
  Model kept = NewModel("shop", unknown_env, {});
  EXPECT_EQ(kept.env_index, 0);
  EXPECT_EQ(kept.port_input.Value(), "8123");
  EXPECT_EQ(kept.original_port, 0);
}

TEST_F(WizardModelTest, LoadedAppsTickKnownAndCollectCustom) {
  // An app is ticked when its name equals a listed one, as crm does at index 2. One with a
  // repository goes to the custom list and ticks entry 4. "HRMS" and "orphan" are neither listed
  // nor have a repository, so they are left out.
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
  // The input is rebuilt from the URLs alone, joined with a comma and a blank, a form that the
  // custom step can parse again.
  EXPECT_EQ(m.custom_app_input.Value(),
            "https://github.com/o/wiki.git, git@github.com:o/gantt.git");

  // Leaving the apps with custom unticked drops what the configuration brought.
  Press(m, kToApps + " up space tab");
  EXPECT_EQ(m.step, Step::kAutoCheck);
  EXPECT_TRUE(m.custom_apps.empty());

  // A configuration without apps does not clear the ticks that simulation mode sets.
  Config no_apps = Loaded();
  EXPECT_EQ(NewModel("shop", no_apps, {.simulation = true}).apps_selected,
            (std::array<bool, 5>{true, true, true, true, false}));
}

// A flag that would not pass its step's rule does not settle the step.
TEST_F(WizardModelTest, InvalidFlagValuesAreAskedFor) {
  EXPECT_TRUE(IsStepSkipped(Step::kCompany, {.name = "Acme"}));
  // A flag was given, but a blank name would be refused at the step itself, so the user has to be
  // asked.
  EXPECT_FALSE(IsStepSkipped(Step::kCompany, {.name = "   "}));
  EXPECT_TRUE(IsStepSkipped(Step::kPort, {.port = 8000, .has_port = true}));
  EXPECT_FALSE(IsStepSkipped(Step::kPort, {.port = 70000, .has_port = true}));
  EXPECT_TRUE(IsStepSkipped(Step::kEnvironment, {.env = "local"}));
  EXPECT_FALSE(IsStepSkipped(Step::kAutoCheck, {}));
  // No flag exists that settles these steps, so they are shown even when all of the flags above
  // are given.
  for (Step step : {Step::kHostName, Step::kAdminPassword, Step::kImage, Step::kVersion,
                    Step::kApps, Step::kWarning, Step::kConfirm, Step::kCustomApps}) {
    EXPECT_FALSE(IsStepSkipped(step, AllFlags())) << Number(step);
  }

  // The refused value is still put into the input, so the user sees what was wrong. Two tabs go
  // from the company to the host name and then to the port, which would have been passed over had
  // 70000 been accepted.
  Model m = NewModel("shop", std::nullopt, {.port = 70000, .has_port = true, .env = "local"});
  EXPECT_EQ(m.port_input.Value(), "70000");
  Press(m, "tab tab");
  EXPECT_EQ(m.step, Step::kPort);
}

TEST_F(WizardModelTest, ParseCustomAppURL) {
  // The name is what follows the last slash or colon, without ".git" and in lower case; the
  // repository is the trimmed text with its case kept. A URL that ends in a slash gives an empty
  // name, which is not refused here but on leaving the custom step.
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
  // With no loaded configuration there is nothing to compare with, so even a changed environment
  // goes straight to the summary.
  fresh.env_index = 2;
  EXPECT_EQ(GetConfirmationStep(fresh), Step::kConfirm);
  Model m = NewModel("shop", Loaded(), {});
  EXPECT_EQ(GetConfirmationStep(m), Step::kConfirm);
  m.port_input.SetValue(" 8123 ");
  EXPECT_EQ(GetConfirmationStep(m), Step::kConfirm);  // the trimmed text counts here
  // Text that is no number counts as port 0, which differs from the loaded 8123 and so leads to
  // the warning.
  m.port_input.SetValue("abc");
  EXPECT_EQ(GetConfirmationStep(m), Step::kWarning);
  EXPECT_EQ(CurrentPort(m), 0);
}

}  // namespace
}  // namespace orvik::screens

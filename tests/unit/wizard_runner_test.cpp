// RunWizard on the program loop with scripted key bytes (normal and simulation mode), and the
// configuration composed from a finished model.
#include "screens/wizard_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/app_repos.h"
#include "config/settings.h"
#include "platform/env.h"
#include "screens/wizard_model.h"
#include "support/scoped_env.h"

namespace orvik::screens {
namespace {

// Hands out one chunk per read, then reports the end of input.
class ScriptReader : public tui::ByteReader {
 public:
  explicit ScriptReader(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  // The whole chunk is copied without a look at the buffer's size, so a script chunk has to be
  // shorter than the runner's read buffer. An escape sequence such as "\x1b[B" kept in one chunk
  // also arrives in one read.
  tui::ReadResult Read(std::span<char> buffer) override {
    if (next_ == chunks_.size()) return {.error = tui::ErrEof()};
    const std::string& chunk = chunks_[next_++];
    std::memcpy(buffer.data(), chunk.data(), chunk.size());
    return {.count = chunk.size()};
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

class WizardRunnerTest : public ::testing::Test {
 protected:
  // Cleared for each test and given back after it.
  fakes::EnvScope env_{fakes::EnvScope::Values{{"MOCK_LOG_PATH", std::nullopt},
                                               {"ORVIK_SKIP_AUTO_CHECK_STEP", std::nullopt},
                                               {"ORVIK_DEFAULT_IMAGE", std::nullopt}}};

  // Each call builds its own reader and empties the screen, so one test can run the wizard several
  // times without keys or output leaking from run to run. The reader lives on this stack frame,
  // which is enough because RunWizard returns before it goes.
  Result<config::Config> Run(std::vector<std::string> keys, WizardFlags flags = {},
                             std::optional<config::Config> loaded = std::nullopt) {
    ScriptReader reader(std::move(keys));
    screen_.clear();
    // Output is appended, so screen_ ends up with everything drawn during the run and not just the
    // last frame. Without colours a phrase can be searched for as plain text.
    WizardIO io{.input = &reader,
                .output = [this](std::string_view bytes) { screen_ += bytes; },
                .profile = tui::ColorProfile::kNone,
                .catch_signals = false};
    return RunWizard("shop", loaded, flags, io);
  }

  std::string screen_;
};

constexpr const char* kTab = "\t";
constexpr const char* kEnter = "\r";

// "\x15" clears the prefilled input before typing. Four tabs lead from the environment to the
// apps, where the space key ticks row 0 and, two rows down, row 2. The tab after that reaches the
// auto check, "y" answers it, the first Enter opens the summary and the second confirms it.
TEST_F(WizardRunnerTest, WalkToTheSummaryAndConfirm) {
  // The company is typed, the blank with the space key; the host name follows the new port.
  std::vector<std::string> keys = {"\x15", "Acme", " ",   "Ltd",    kTab,     kTab,
                                   "\x15", "9000", kTab,  "\x1b[B", kTab,     kTab,
                                   kTab,   kTab,   " ",   "\x1b[B", "\x1b[B", " ",
                                   kTab,  // hrms and crm
                                   "y",    kEnter, kEnter};
  auto cfg = Run(keys);
  ASSERT_TRUE(cfg) << cfg.error().Text();
  EXPECT_EQ(cfg->company, "Acme Ltd");
  EXPECT_EQ(cfg->host_name, "http://localhost:9000");
  EXPECT_EQ(cfg->port, 9000);
  EXPECT_EQ(cfg->environment, "staging");
  // Nothing was typed or loaded for the password, so it is generated; only its length can be
  // compared.
  EXPECT_EQ(cfg->admin_password.size(), 16u);
  EXPECT_EQ(cfg->version, "1.0.0");
  EXPECT_EQ(cfg->image, config::settings::DefaultImage());
  EXPECT_TRUE(cfg->auto_check_version);
  EXPECT_EQ(cfg->apps, (config::AppsList{{"hrms", config::GetStandardAppRepo("hrms")},
                                         {"crm", config::GetStandardAppRepo("crm")}}));
  EXPECT_TRUE(cfg->db_password.empty());
  EXPECT_NE(screen_.find("--- Summary ---"), std::string::npos);
}

// Ctrl-C and a "no" at the summary both end in ErrWizardAborted, while input that merely stops
// gives a different error, so a caller can tell the two apart.
TEST_F(WizardRunnerTest, OutcomesOtherThanACompletedForm) {
  auto aborted = Run({kTab, "\x03"});
  ASSERT_FALSE(aborted);
  EXPECT_TRUE(aborted.error().Is(ErrWizardAborted()));
  EXPECT_EQ(aborted.error().Text(), "wizard aborted by user");

  // Seven tabs reach the apps, the eighth the auto check, and Enter the summary; "n" then turns
  // the answer round before the last Enter submits it.
  auto rejected = Run({kTab, kTab, kTab, kTab, kTab, kTab, kTab, kTab, kEnter, "n", kEnter});
  ASSERT_FALSE(rejected);
  EXPECT_TRUE(rejected.error().Is(ErrWizardAborted()));

  // Without simulation mode the end of input is not an answer.
  auto unfinished = Run({kTab, kTab});
  ASSERT_FALSE(unfinished);
  EXPECT_FALSE(unfinished.error().Is(ErrWizardAborted()));
  EXPECT_EQ(unfinished.error().Text(), "wizard did not complete");
}

// In simulation mode the end of input accepts the form as it stands, provided that every answer is
// valid; otherwise the run counts as aborted.
TEST_F(WizardRunnerTest, SimulationModeEndOfInput) {
  const WizardFlags simulation{.simulation = true};
  auto completed = Run({kTab, "x"}, simulation);  // host name gets an "x"; everything still valid
  ASSERT_TRUE(completed) << completed.error().Text();
  EXPECT_EQ(completed->company, "Corvane Technology");
  // The typed "x" lands behind the prefilled text, and editing the host name leaves the port at
  // 8080.
  EXPECT_EQ(completed->host_name, "http://erp.corvane.local:8080x");
  EXPECT_EQ(completed->port, 8080);
  EXPECT_EQ(completed->admin_password, "tulip");
  EXPECT_EQ(completed->apps.size(), 4u);

  auto nothing = Run({}, simulation);
  ASSERT_TRUE(nothing) << nothing.error().Text();
  EXPECT_EQ(nothing->company, "Corvane Technology");

  // The only key clears the company, so the form is no longer valid when the input ends.
  auto cleared = Run({"\x15"}, simulation);
  ASSERT_FALSE(cleared);
  EXPECT_TRUE(cleared.error().Is(ErrWizardAborted()));
}

config::Config LoadedWithApps() {
  config::Config c;
  c.company = "Loaded";
  c.port = 8123;
  c.environment = "local";
  c.db_root_password = "root-secret";
  c.db_password = "db-secret";
  c.apps = {{"hrms", "https://git.example/own/hrms.git"}, {"slides", ""}};
  return c;
}

TEST_F(WizardRunnerTest, ComposeConfigFromTheAnswers) {
  Model m = NewModel("shop", LoadedWithApps(), {});
  // The flags stand for hrms, payments, crm, slides and the custom entry, in that order. Payments
  // is off and so is missing from the composed list.
  m.apps_selected = {true, false, true, true, true};
  m.custom_apps = {{"wiki", "https://github.com/o/wiki.git"}, {"gantt", "git@h:o/gantt.git"}};
  // The company is kept exactly as entered, blanks included, whereas " Y " is still understood as
  // a yes.
  m.company_input.SetValue("  Pasted Co  ");
  m.auto_check_input.SetValue(" Y ");
  const config::Config c = ComposeConfig(m);
  EXPECT_EQ(c.company, "  Pasted Co  ");
  EXPECT_EQ(c.environment, "local");
  EXPECT_TRUE(c.auto_check_version);
  EXPECT_EQ(c.db_root_password, "root-secret");
  EXPECT_EQ(c.db_password, "db-secret");
  EXPECT_TRUE(c.domain.empty());
  // Standard apps come first in flag order, then the custom ones in their own order. The loaded
  // repository wins for hrms, while slides gets the standard one.
  EXPECT_EQ(c.apps, (config::AppsList{{"hrms", "https://git.example/own/hrms.git"},
                                      {"crm", config::GetStandardAppRepo("crm")},
                                      {"slides", config::GetStandardAppRepo("slides")},
                                      {"wiki", "https://github.com/o/wiki.git"},
                                      {"gantt", "git@h:o/gantt.git"}}));

  Model fresh = NewModel("shop", std::nullopt, {});
  fresh.port_input.SetValue(" 80");  // as typed: does not parse
  const config::Config f = ComposeConfig(fresh);
  // A port that does not parse becomes 0 and raises no error here, so validation has to happen
  // before the config is composed.
  EXPECT_EQ(f.port, 0);
  EXPECT_FALSE(f.auto_check_version);
  EXPECT_TRUE(f.db_root_password.empty());
  EXPECT_TRUE(f.apps.empty());
}

}  // namespace
}  // namespace orvik::screens

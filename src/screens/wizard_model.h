// The setup wizard's state and its navigation rules: twelve numbered steps, each editing one
// answer of the future project configuration, some skipped because the command line already
// answered them, validated on the way forward and ending in a confirmed or rejected summary.
//
// Step numbers are part of the contract (the progress bar is computed from them):
//   0 company  1 host name  2 port  3 environment  4 admin password  5 image  6 version
//   7 apps  8 switch warning  9 summary and confirmation  10 custom app URLs  11 auto-check
// The order is 0..7, then 10 when "custom" is ticked, then 11, then 8 (when an existing
// project's environment or port changes) or 9.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/app_repos.h"
#include "config/config.h"
#include "tui/message.h"
#include "tui/style.h"
#include "tui/text_input.h"

namespace orvik::screens {

// Answers the command line already gave.
struct WizardFlags {
  std::string name;  // company name, empty if none
  int port = 0;
  bool has_port = false;  // a port was given (it is not 0)
  std::string env;        // "local", "staging", "production" or empty
  bool auto_check_version = false;
  // The simulation run mode: the demonstration defaults, and the end of input ends the wizard.
  bool simulation = false;
};

namespace wizard {

// Numbered as the progress bar counts them; the way through is the order told above.
enum class Step {
  kCompany = 0,
  kHostName = 1,
  kPort = 2,
  kEnvironment = 3,
  kAdminPassword = 4,
  kImage = 5,
  kVersion = 6,
  kApps = 7,
  kWarning = 8,
  kConfirm = 9,
  kCustomApps = 10,
  kAutoCheck = 11,
};
inline constexpr Step kLastStep = Step::kAutoCheck;

constexpr int Number(Step step) { return static_cast<int>(step); }

inline constexpr std::array<std::string_view, 3> kEnvironments = {"local", "staging", "production"};
// The check-list: the well-known apps, then an entry that only opens the custom URL step.
inline constexpr int kCustomChoice = static_cast<int>(config::kKnownApps.size());
inline constexpr std::array<std::string_view, kCustomChoice + 1> kAppChoices = [] {
  std::array<std::string_view, kCustomChoice + 1> choices{};
  for (int i = 0; i < kCustomChoice; ++i) choices[i] = config::kKnownApps[i].name;
  choices[kCustomChoice] = "custom";
  return choices;
}();

inline constexpr const char* kLocalHostURL = "http://localhost:8123";
inline constexpr const char* kSimulationHostURL = "http://erp.corvane.local:8080";
inline constexpr const char* kCustomAppPlaceholder =
    "https://github.com/your-org/wiki.git, git@github.com:your-org/gantt.git";
inline constexpr const char* kCustomAppHintExample = "https://github.com/your-org/wiki.git";

}  // namespace wizard

// A plain value: Update works on it in place, and tests copy it freely.
struct Model {
  tui::TextInput company_input;
  tui::TextInput host_name_input;
  tui::TextInput port_input;
  tui::TextInput admin_pwd_input;
  tui::TextInput image_input;
  tui::TextInput version_input;
  tui::TextInput warn_input;
  tui::TextInput confirm_input;
  tui::TextInput custom_app_input;
  tui::TextInput auto_check_input;
  int env_index = 0;  // into wizard::kEnvironments
  std::array<bool, wizard::kAppChoices.size()> apps_selected{};
  int app_cursor = 0;
  wizard::Step step = wizard::Step::kCompany;
  bool aborted = false;
  bool completed = false;
  std::optional<config::Config> loaded_config;
  std::string original_env;  // the loaded environment exactly as stored
  int original_port = 0;
  config::AppsList custom_apps;
  std::string project_name;
  WizardFlags flags;
  tui::ColorProfile profile = tui::ColorProfile::kNone;  // how View draws
  // The terminal's size from WindowSizeMsg; 0 = unknown, and View draws the full layout.
  int width = 0;
  int height = 0;
  // The host name was typed at step 1 or came from a loaded configuration: it no longer follows
  // the port.
  bool host_name_edited = false;
};

// The start state: defaults of the mode (flags.simulation), then the
// flags, then the loaded configuration over them, at the first step not skipped.
Model NewModel(std::string project_name, std::optional<config::Config> loaded, WizardFlags flags);

// Chooses how the view is drawn: colours for `profile`, and the text cursor in reverse video
// when `terminal` (a plain cursor cell otherwise, so text views compare cleanly).
void SetProfile(Model& m, tui::ColorProfile profile, bool terminal);

bool IsStepSkipped(wizard::Step step, const WizardFlags& flags);
// The input a step edits, or nullptr for the environment and app lists (steps 3 and 7).
tui::TextInput* InputForStep(Model& m, wizard::Step step);
// Blurs every input and focuses the current step's (none at steps 3 and 7); returns the
// focused input's blink command.
tui::Cmd FocusInputForStep(Model& m);
// Checks the current step's rule and moves on; false when the value is invalid (nothing moved).
bool NavigateForward(Model& m);
// Moves to the previous step that is not skipped (nothing when there is none).
void NavigateBackward(Model& m);
// kWarning when a loaded project's environment or port is being changed, otherwise kConfirm.
wizard::Step GetConfirmationStep(const Model& m);
void TransitionToConfirmation(Model& m);
// The company, port, password, image and version rules all hold, and every custom app's name is
// a package name.
bool IsValid(const Model& m);
// The app name a repository URL stands for and the trimmed URL.
std::pair<std::string, std::string> ParseCustomAppURL(std::string_view url);
// The apps of a custom-URL text: one per non-empty comma-separated piece, named by
// ParseCustomAppURL.
config::AppsList ParseCustomApps(std::string_view text);
// The custom-URL step's rule: every app the input names is a package name (the first that is
// not is the error, config::ValidateAppName).
Status CustomAppsStatus(const Model& m);

// The mode's default host (flags.simulation) with `port` in place of its own.
std::string DefaultHostName(const WizardFlags& flags, int port);
// After the port text changed: while the host name is not edited and the port is valid, the host
// name becomes the mode's default host with that port.
void HostNameFollowsPort(Model& m);

// Helpers shared with the view and the runner.
std::string_view EnvironmentName(const Model& m);
// The trimmed port text as a number, 0 when it does not parse.
int CurrentPort(const Model& m);
// The auto-check answer trimmed and lower-cased is "y".
bool AutoCheckChosen(const Model& m);

}  // namespace orvik::screens

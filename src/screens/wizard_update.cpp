/*
 * Turns each message into a change of the model and a command for the program loop. Update settles
 * end of input and resizing itself and sends keys to OnKey, which picks between navigating, moving
 * a list, answering a question and typing. Whatever is left reaches the current step's input
 * through PassToInput, the one place that notices edited text.
 */
#include "screens/wizard_update.h"

#include <string>

#include "platform/text.h"
#include "screens/wizard_view.h"
#include "tui/key.h"
#include "tui/text_input.h"

namespace orvik::screens {
namespace {

using namespace wizard;
using tui::KeyType;

constexpr int kEnvironmentCount = static_cast<int>(kEnvironments.size());
constexpr int kChoiceCount = static_cast<int>(kAppChoices.size());

// Hands the message to the focused input and keeps the host name rule: typing at step 1 makes
// the host name the user's own; a changed port carries an untouched host name along.
tui::Cmd PassToInput(Model& m, const tui::Msg& msg) {
  tui::TextInput* input = InputForStep(m, m.step);
  if (input == nullptr) return {};
  const std::string before = input->Value();
  tui::Cmd cmd = input->Update(msg);
  // Comparing the text, not the message, keeps cursor moves and blinks from counting as edits;
  // otherwise merely visiting step 1 would stop the host name following the port.
  if (input->Value() != before) {
    if (m.step == Step::kHostName) m.host_name_edited = true;
    if (m.step == Step::kPort) HostNameFollowsPort(m);
  }
  return cmd;
}

bool StepIn(Step step, std::initializer_list<Step> steps) {
  for (Step s : steps) {
    if (s == step) return true;
  }
  return false;
}

std::string Answer(const tui::TextInput& input) {
  return text::AsciiLower(text::TrimSpace(input.Value()));
}

// Navigation hands the newly focused input's blink on, so its cursor keeps blinking.
tui::Cmd Forward(Model& m) {
  const Step before = m.step;
  NavigateForward(m);
  // An unchanged step means the rule refused the answer, so there is no newly focused input to
  // start blinking.
  return m.step == before ? tui::Cmd() : tui::TextInput::Blink();
}

tui::Cmd Backward(Model& m) {
  const Step before = m.step;
  NavigateBackward(m);
  return m.step == before ? tui::Cmd() : tui::TextInput::Blink();
}

tui::Cmd OnEnter(Model& m) {
  if (m.step == Step::kWarning) {
    const std::string answer = Answer(m.warn_input);
    // Blank counts as yes. Other text, "n" included, keeps the warning up; shift+tab is the way
    // back to change the environment or port.
    if (answer != "y" && !answer.empty()) return {};
    m.step = Step::kConfirm;
    FocusInputForStep(m);
    return tui::TextInput::Blink();
  }
  if (m.step == Step::kConfirm) {
    // Only "n", trimmed and in either case, rejects the summary; a blank answer accepts it.
    if (Answer(m.confirm_input) == "n") {
      m.aborted = true;
    } else {
      m.completed = true;
    }
    return tui::Quit();
  }
  return Forward(m);
}

tui::Cmd OnUpOrLeft(Model& m, const tui::Msg& msg) {
  if (m.step == Step::kEnvironment) {
    // Adding the count before subtracting keeps the remainder from going negative: from index 0 of
    // three, (0 + 3 - 1) % 3 gives 2, the last entry.
    m.env_index = (m.env_index + kEnvironmentCount - 1) % kEnvironmentCount;
  } else if (m.step == Step::kApps) {
    m.app_cursor = (m.app_cursor + kChoiceCount - 1) % kChoiceCount;
  } else if (StepIn(m.step, {Step::kHostName, Step::kPort, Step::kImage, Step::kVersion,
                             Step::kAutoCheck})) {
    return Backward(m);
  } else {
    return PassToInput(m, msg);
  }
  return {};
}

tui::Cmd OnDownOrRight(Model& m, const tui::Msg& msg) {
  if (m.step == Step::kEnvironment) {
    m.env_index = (m.env_index + 1) % kEnvironmentCount;
  } else if (m.step == Step::kApps) {
    m.app_cursor = (m.app_cursor + 1) % kChoiceCount;
  } else if (StepIn(m.step, {Step::kCompany, Step::kHostName, Step::kPort, Step::kAdminPassword,
                             Step::kImage})) {
    return Forward(m);
  } else {
    return PassToInput(m, msg);
  }
  return {};
}

bool IsSpace(const tui::KeyMsg& key) {
  return key.type == KeyType::kSpace || (key.type == KeyType::kRunes && key.runes == " ");
}

// A blank belongs in a company name, a password and between the custom URLs; the other answers
// (a host, a port, an image, a version, y/n) never hold one.
tui::Cmd OnSpace(Model& m, const tui::Msg& msg) {
  if (m.step == Step::kApps) {
    m.apps_selected[m.app_cursor] = !m.apps_selected[m.app_cursor];
    return {};
  }
  if (StepIn(m.step, {Step::kCompany, Step::kAdminPassword, Step::kCustomApps})) {
    return PassToInput(m, msg);
  }
  return {};
}

tui::Cmd OnKey(Model& m, const tui::KeyMsg& key, const tui::Msg& msg) {
  // Must come before the switch: a blank arriving as kRunes would otherwise reach the default case
  // and be typed into a port or y/n answer.
  if (IsSpace(key)) return OnSpace(m, msg);
  switch (key.type) {
    case KeyType::kCtrlC:
      m.aborted = true;
      return tui::Quit();
    case KeyType::kTab:
      // These steps are left forwards by Enter alone, so tabbing quickly through the form cannot
      // accept a warning or the summary.
      if (StepIn(m.step, {Step::kWarning, Step::kConfirm, Step::kAutoCheck}))
        return PassToInput(m, msg);
      return Forward(m);
    case KeyType::kShiftTab:
      return Backward(m);
    case KeyType::kEnter:
      return OnEnter(m);
    case KeyType::kUp:
    case KeyType::kLeft:
      return OnUpOrLeft(m, msg);
    case KeyType::kDown:
    case KeyType::kRight:
      return OnDownOrRight(m, msg);
    default:
      return PassToInput(m, msg);
  }
}

}  // namespace

tui::Cmd Init() { return tui::TextInput::Blink(); }

tui::Cmd Update(Model& m, const tui::Msg& msg) {
  if (tui::MsgAs<tui::EofMsg>(msg)) {
    // The whole form is judged, whatever the current step, so input may end early and still
    // complete on valid defaults.
    if (IsValid(m)) {
      m.completed = true;
    } else {
      m.aborted = true;
    }
    return tui::Quit();
  }
  if (const auto* size = tui::MsgAs<tui::WindowSizeMsg>(msg)) {
    m.width = size->width;
    m.height = size->height;
    // Has to follow the assignment of m.width, which the fitting reads.
    FitInputsToWidth(m);
    return {};
  }
  // A pasted lone blank is the space key too.
  if (const auto* paste = tui::MsgAs<tui::PasteMsg>(msg); paste && paste->text == " ") {
    // The key only selects the branch; `msg` is still the paste, and that is what an input
    // receives.
    return OnKey(m, tui::Key(KeyType::kSpace), msg);
  }
  if (const auto* key = tui::MsgAs<tui::KeyMsg>(msg)) return OnKey(m, *key, msg);
  return PassToInput(m, msg);
}

}  // namespace orvik::screens

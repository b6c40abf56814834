// Runs the setup wizard on the terminal and turns its final state into a project configuration.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/error.h"
#include "screens/wizard_model.h"
#include "tui/style.h"
#include "tui/terminal.h"

namespace orvik::screens {

// The user pressed ctrl+c, answered "n" at the summary, or piped input ended while the form was
// invalid ("wizard aborted by user"); recognise it with Error::Is.
const Error& ErrWizardAborted();

// Where the wizard reads keys and draws; the defaults are the process's terminal.
struct WizardIO {
  // Key input. nullptr: standard input (raw mode when it is a terminal). In simulation mode
  // (flags.simulation) the input, whichever it is, is read through an EofTrackingReader.
  tui::ByteReader* input = nullptr;
  // Receives the drawing; unset: standard output.
  std::function<void(std::string_view)> output;
  // Unset: detected on standard output.
  std::optional<tui::ColorProfile> profile;
  bool catch_signals = true;
};

// Builds the model from the three arguments, runs it until it quits and composes a Config from
// the answers. Errors: ErrWizardAborted; "wizard did not complete" (the program stopped without
// an answer, unless piped input ended while the form was valid, which completes it); the
// terminal platform's own error, unchanged.
Result<config::Config> RunWizard(const std::string& project_name,
                                 const std::optional<config::Config>& loaded,
                                 const WizardFlags& flags, const WizardIO& io = {});

// The configuration a finished model stands for (texts as typed, repositories of ticked known
// apps from the loaded configuration or the default table, then the custom apps).
config::Config ComposeConfig(const Model& m);

}  // namespace orvik::screens

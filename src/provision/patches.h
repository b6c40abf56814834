// Small edits to the framework's sources in a project's apps folder on the host: the setup
// wizard's default language, and the framework's own update notifications switched off or back
// on. Each edit swaps exact known fragments, so running it again changes nothing.
//
// Files are handled as bytes (CRLF files included). A changed file is replaced atomically and
// keeps its mode and, where we may set it, its owner; an unchanged file is not touched.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "platform/error.h"

namespace orvik::provision {

// One pause between two looks for a file; tests pass one that returns at once.
using Pause = std::function<void(std::chrono::seconds)>;
void SleepPause(std::chrono::seconds duration);

// Looks at most this often for the files the first two patches wait for.
inline constexpr int kPatchFileLooks = 30;

// The three files, below the project directory.
std::string SetupWizardPath(const std::string& project_dir);
std::string FrameworkHooksPath(const std::string& project_dir);
std::string DeskScriptPath(const std::string& project_dir);

// The setup wizard edit on a text; returns whether it changed anything.
bool PatchSetupWizardText(std::string& text);

// Waits for setup_wizard.js ("setup_wizard.js not found after 30 seconds"), makes the wizard
// default to Vietnamese, and prints its success line to `out` when it changed the file.
Status PatchSetupWizardJS(const std::string& project_dir, std::ostream& out,
                          const Pause& pause = SleepPause);
// Waits for hooks.py ("frappe hooks.py not found after 30 seconds") and comments out the
// background update check; then comments out desk.js's pop-up call when that file exists.
Status PatchDisableUpdateCheck(const std::string& project_dir, std::ostream& out,
                               const Pause& pause = SleepPause);
// Restores both (no waiting; success at once when hooks.py is missing).
Status PatchEnableUpdateCheck(const std::string& project_dir, std::ostream& out);

}  // namespace orvik::provision

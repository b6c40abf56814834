// The wizard's screen: title, progress bar, the answers given so far, the current step's panel
// and a footer. Drawn with the model's colour profile; with ColorProfile::kNone the text holds
// no escape sequence at all, which is how tests compare it.
#pragma once

#include <string>

#include "screens/wizard_model.h"
#include "tui/style.h"

namespace orvik::screens {

// The whole screen; reads the model and changes nothing.
std::string View(const Model& m);

// "Progress: [" then 30 cells ("■" filled, "·" empty) then "] N%", for `step` (the warning and
// the summary count as the last step).
std::string DrawProgress(wizard::Step step, tui::ColorProfile profile);

}  // namespace orvik::screens

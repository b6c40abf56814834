// The wizard's screen: title, progress bar, the answers given so far, the current step's panel
// and a footer. Drawn with the model's colour profile; with ColorProfile::kNone the text holds
// no escape sequence at all, which is how tests compare it.
#pragma once

#include <string>

#include "screens/wizard_model.h"
#include "tui/style.h"

namespace orvik::screens {

// The whole screen; reads the model and changes nothing. With a known size (m.width, m.height)
// nothing is drawn wider than the terminal (boxes wrap their lines), and a frame taller than the
// terminal leaves out, in this order until it fits: the answers block, the title box, the
// panel's blank first and last lines, the summary box's, the blank lines between blocks. The
// progress bar, the whole panel with its validation message and the footer always stay.
std::string View(const Model& m);

// Sets each input's width from the panel's room beside its prompt at m.width (no limit when the
// width is unknown), so long text scrolls inside the panel.
void FitInputsToWidth(Model& m);

// "Progress: [" then 30 cells ("■" filled, "·" empty) then "] N%", for `step` (the warning and
// the summary count as the last step); fewer cells (at least 10) when `width` (0 = unknown) has
// no room for 30.
std::string DrawProgress(wizard::Step step, tui::ColorProfile profile, int width = 0);

}  // namespace orvik::screens

// The wizard's reaction to keys and messages: one switch on the message, the navigation rules
// living in wizard_model.h.
#pragma once

#include "screens/wizard_model.h"
#include "tui/message.h"

namespace orvik::screens {

// The initial command: the focused input's cursor starts blinking.
tui::Cmd Init();

// Reacts to one message and returns none, the quit command (ctrl+c, Enter at the summary, the
// end of piped input) or what the focused input returned. Keys are told apart by kind:
//   ctrl+c      abort
//   tab         forward at steps 0..7 and 10; the input's at 8, 9, 11
//   shift+tab   back
//   enter       forward at 0..7, 10, 11; answers the warning (8) and the summary (9)
//   up/left     back at 1, 2, 5, 6, 11; moves the list at 3 and 7; the input's at 0, 4, 8, 9, 10
//   down/right  forward at 0, 1, 2, 4, 5; moves the list at 3 and 7; the input's elsewhere
//   space       types a blank at 0, 4 and 10; toggles the app under the cursor at 7; ignored
//               everywhere else (a pasted lone blank is the space key)
//   EofMsg      complete when the form is valid, abort otherwise
//   WindowSizeMsg  kept for View; the inputs' widths follow it
// Anything else goes to the focused input (none at steps 3 and 7). A host name edited at step 1
// stays as typed; until then it follows each change of the port (HostNameFollowsPort).
tui::Cmd Update(Model& m, const tui::Msg& msg);

}  // namespace orvik::screens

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
//   space       toggles the app under the cursor at 7; ignored everywhere else
//   EofMsg      complete when the form is valid, abort otherwise
// Anything else goes to the focused input (none at steps 3 and 7).
tui::Cmd Update(Model& m, const tui::Msg& msg);

}  // namespace orvik::screens

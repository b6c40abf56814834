// `orvik dashboard`: loads the projects registry and runs the dashboard until the user quits.
#pragma once

#include "platform/error.h"
#include "platform/process.h"

namespace orvik::screens {

// Runs the dashboard on the terminal (key input from the terminal, drawn inline). In simulation
// mode keys come from standard input through an EofTrackingReader, so piped input that ends
// quits it. Compose actions run through `runner`.
// Errors: "failed to load projects registry: CAUSE", "failed to run dashboard: CAUSE".
Status RunDashboard(ProcessRunner& runner);

}  // namespace orvik::screens

// Work that has already told the user what happened and must end the process with a particular
// status returns ExitRequest(code) as its error; main ends the process with that status and
// prints nothing more.
#pragma once

#include <optional>

#include "platform/error.h"

namespace orvik {

// The distinguished error for "end the process with `code`" (0..255).
Error ExitRequest(int code);
// The status asked for when `error` (or any cause) is an exit request.
std::optional<int> RequestedExit(const Error& error);

}  // namespace orvik

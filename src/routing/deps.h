// What every feature is given: built once where a command is dispatched and passed down, so that
// no feature reaches for the process's streams, the network, the clock or the environment itself
// and tests hand in fakes of each.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/http.h"
#include "platform/process.h"

namespace orvik::routing {

// The two process-wide run modes, read once when the command starts.
struct RunModes {
  bool simulation = false;  // MOCK_LOG_PATH is not empty: host tools, no network, fixed answers
  bool dry_run = false;     // ORVIK_DRY_RUN is exactly "1": commands are shown, not run
};

// The modes as the environment sets them now.
RunModes ReadRunModes();

struct Deps {
  std::string project_dir;  // the project folder the command works on ("." for most)
  ProcessRunner& runner;
  Console& console;
  http::Client& http;
  Clock& clock;
  RunModes modes;
};

}  // namespace orvik::routing

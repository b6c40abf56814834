/*
 * Reads the run modes afresh on each call; ORVIK_DRY_RUN=true leaves dry_run off.
 */
#include "routing/deps.h"

#include "platform/env.h"

namespace orvik::routing {

RunModes ReadRunModes() {
  return RunModes{.simulation = !GetEnv("MOCK_LOG_PATH").empty(),
                  .dry_run = GetEnv("ORVIK_DRY_RUN") == "1"};
}

}  // namespace orvik::routing

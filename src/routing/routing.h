// Where bench and other site tools run (on this machine or in the backend container), and the
// two process-wide run modes.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"

namespace orvik::routing {

// MOCK_LOG_PATH is not empty (read on every call).
bool SimulationMode();
// ORVIK_DRY_RUN is exactly "1".
bool DryRunMode();
// An executable named bench is on PATH.
bool BenchAvailable();

// The services restarted after provisioning installs apps.
const std::vector<std::string>& AppServices();

// Builders: program, args and dir are set; streams are left kNull for the caller to attach.
Command GetBenchCommand(const std::string& dir, const std::vector<std::string>& args);
Command GetInteractiveBenchCommand(const std::string& dir, const std::vector<std::string>& args);
// command_line[0] is the program; never empty.
Command GetGenericCommand(const std::string& dir, const std::vector<std::string>& command_line);

// In dry-run or simulation mode without a bench on PATH, copies the docker found on PATH to a
// "bench" beside it, so bench commands reach the same substitute. Never fails.
void MockBenchInjector();
Status CopyFile(const std::string& src, const std::string& dst);

}  // namespace orvik::routing

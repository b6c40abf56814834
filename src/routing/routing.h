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
// The choice between this machine and the backend container is made on every call: simulation
// mode or a bench on PATH runs bench (and generic programs) here, otherwise
// "docker compose exec [-T] backend ..." runs them in the project in `dir`.
Command GetBenchCommand(const std::string& dir, const std::vector<std::string>& args);
Command GetInteractiveBenchCommand(const std::string& dir, const std::vector<std::string>& args);
// command_line[0] is the program; never empty.
Command GetGenericCommand(const std::string& dir, const std::vector<std::string>& command_line);

// "[Dry-Run] " followed by the command line.
std::string DryRunLine(const Command& command);

// The name under which PATH search finds the bench copy ("bench.exe" on Windows).
inline constexpr const char* kMockBenchName = "bench";

// In dry-run or simulation mode without a bench on PATH, copies the docker found on PATH to a
// "bench" in a new folder private to this process, put first on this process's PATH (so the
// search for bench and every child find it) and removed when the process ends. Nothing is ever
// written beside docker: that folder may be a system one, whose real docker would then answer
// every bench command of every project. Never fails.
void MockBenchInjector();
// Removes the folder of the bench copy, if any, and takes it off PATH again (also run at exit).
void RemoveMockBench();

}  // namespace orvik::routing

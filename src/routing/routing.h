// Where bench and other site tools run (on this machine or in the backend container), and the
// two process-wide run modes.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"
#include "routing/deps.h"
#include "routing/docker.h"

namespace orvik::routing {

// An executable named bench is on PATH.
bool BenchAvailable();

// The services restarted after provisioning installs apps.
const std::vector<std::string>& AppServices();

// Where bench and other site tools run.
enum class Route {
  kSimulation,  // MOCK_LOG_PATH set: on this machine (the probes answer without asking)
  kHost,        // a bench on PATH: on this machine
  kContainer,   // otherwise: "docker compose exec" into the project's backend container
};
// The route for modes read at start: simulation, else a bench on PATH (looked up now), else the
// container.
Route RouteFor(const RunModes& modes);

// Builders, pure functions of their inputs: program, args and dir are set; streams are left
// kNull for the caller to attach. On this machine bench (or command_line[0]) runs in `dir`; in
// the container, "docker compose exec [-T] backend ..." runs it in the project in `dir`.
Command BenchCommand(Route route, Terminal terminal, const std::string& dir,
                     const std::vector<std::string>& args);
// command_line[0] is the program; never empty.
Command GenericCommand(Route route, const std::string& dir,
                       const std::vector<std::string>& command_line);

// "[Dry-Run] " followed by the command line.
std::string DryRunLine(const Command& command);

// The name under which PATH search finds the bench copy ("bench.exe" on Windows).
inline constexpr const char* kMockBenchName = "bench";

// In dry-run or simulation mode without a bench on PATH, copies the docker found on PATH to a
// "bench" in a new folder private to this process, put first on this process's PATH (so the
// search for bench and every child find it) and removed when the process ends. Nothing is ever
// written beside docker: that folder may be a system one, whose real docker would then answer
// every bench command of every project. Never fails.
void MockBenchInjector(const RunModes& modes);
// Removes the folder of the bench copy, if any, and takes it off PATH again (also run at exit).
void RemoveMockBench();

}  // namespace orvik::routing

// The one way to build a docker command line. Every function here is pure: the same inputs give
// the same Command, with program, args and dir set and every stream left kNull for the caller
// (or RunAttached) to wire.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace orvik::routing {

// The compose service that runs bench and holds the site's files.
inline constexpr const char* kBackendService = "backend";

// Whether "docker compose exec" gives the command a terminal. Without one ("-T") the command
// reads and writes plain pipes, as scripts and captured output need; with one, bench questions
// and shells behave as they do at a prompt.
enum class Terminal { kNone, kAllocated };

// The container side of "docker compose exec".
struct ExecTarget {
  std::string service = kBackendService;
  Terminal terminal = Terminal::kNone;
  std::string user;                    // "-u USER" when not empty
  std::vector<std::string> env_names;  // "-e NAME" each: docker takes the value from the
                                       // child's environment, so no command line carries it
};

// "docker <args...>" in `dir` ("" = our own working directory, for questions about Docker
// itself rather than about a project).
Command DockerCommand(const std::string& dir, std::vector<std::string> args);
// "docker compose <args...>" in `dir`.
Command ComposeCommand(const std::string& dir, std::vector<std::string> args);
// "docker compose exec [-T] [-u USER] [-e NAME...] SERVICE <words...>" in `dir`.
Command ComposeExec(const std::string& dir, const ExecTarget& target,
                    std::vector<std::string> words);
// ComposeExec in the backend service without a terminal: the common case.
Command BackendExec(const std::string& dir, std::vector<std::string> words);

}  // namespace orvik::routing

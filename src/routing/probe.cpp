#include "routing/probe.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "routing/docker.h"

namespace orvik::routing {
namespace {

// In the backend container, without a terminal; `pass_env` names variables docker forwards
// from the child's environment.
Command InBackend(const std::string& dir, std::vector<std::string> words,
                  std::vector<std::string> pass_env = {}) {
  return ComposeExec(dir, {.env_names = std::move(pass_env)}, std::move(words));
}

// The client reads the password from MYSQL_PWD: in argv every local user could read it from the
// process list. It lives in the child's environment only (not ours), and "-e MYSQL_PWD" without a
// value makes docker take it from there, so no command line carries it.
std::vector<std::string> PingArgs(const std::string& host) {
  return {"ping", "-h", host, "-u", "root"};
}

std::string PasswordEnv(const std::string& password) { return "MYSQL_PWD=" + password; }

Command ContainerPing(const std::string& dir, const std::string& client,
                      const std::string& password) {
  std::vector<std::string> words{client};
  for (auto& arg : PingArgs("mariadb")) words.push_back(std::move(arg));
  Command command = InBackend(dir, std::move(words), {"MYSQL_PWD"});
  command.env.push_back(PasswordEnv(password));
  return command;
}

PingResult Probe(ProcessRunner& runner, Command command) {
  command.out = Stream::kCapture;
  command.err = Stream::kCapture;
  Outcome outcome;
  PingResult result{.status = runner.Run(command, &outcome)};
  // The runner keeps the two streams apart; the caller only searches the text for markers.
  result.output = std::move(outcome.out) + outcome.err;
  return result;
}

bool ClientMissing(const std::string& output) {
  return output.find("not found") != std::string::npos ||
         output.find("no such file") != std::string::npos;
}

}  // namespace

PingResult RunPingCommand(ProcessRunner& runner, const std::string& dir,
                          const std::string& root_password, Route route) {
  if (route != Route::kContainer) {
    return Probe(runner, Command{.program = "mysqladmin",
                                 .args = PingArgs("127.0.0.1"),
                                 .dir = dir,
                                 .env = {PasswordEnv(root_password)}});
  }
  PingResult result = Probe(runner, ContainerPing(dir, "mariadb-admin", root_password));
  if (result.status || !ClientMissing(result.output)) return result;
  return Probe(runner, ContainerPing(dir, "mysqladmin", root_password));
}

bool PingDenied(std::string_view output) {
  return output.find("Access denied") != std::string_view::npos ||
         output.find("1045") != std::string_view::npos;
}

std::string DetectFrappeBranch(ProcessRunner& runner, const std::string& dir, Route route) {
  if (route == Route::kSimulation) return kFallbackBranch;
  Command command = InBackend(dir, {"python", "-c", kFrameworkMajorScript});
  command.out = Stream::kCapture;
  Outcome outcome;
  if (!runner.Run(command, &outcome)) return kFallbackBranch;
  std::string major = text::TrimSpace(outcome.out);
  if (major.empty()) return kFallbackBranch;
  return "version-" + std::string(major);
}

}  // namespace orvik::routing

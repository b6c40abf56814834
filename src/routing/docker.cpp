/*
 * Builds docker command lines in layers: BackendExec goes through ComposeExec, ComposeCommand and
 * DockerCommand, each adding its part around the caller's words.
 */
#include "routing/docker.h"

#include <iterator>
#include <utility>

namespace orvik::routing {

Command DockerCommand(const std::string& dir, std::vector<std::string> args) {
  return Command{.program = "docker", .args = std::move(args), .dir = dir};
}

Command ComposeCommand(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "compose");
  return DockerCommand(dir, std::move(args));
}

Command ComposeExec(const std::string& dir, const ExecTarget& target,
                    std::vector<std::string> words) {
  std::vector<std::string> args{"exec"};
  if (target.terminal == Terminal::kNone) args.push_back("-T");
  if (!target.user.empty()) args.insert(args.end(), {"-u", target.user});
  for (const std::string& name : target.env_names) args.insert(args.end(), {"-e", name});
  // Options must come before the service name, because what follows it is the command run in the
  // container. A default target with the words bench and migrate gives "docker compose exec -T
  // backend bench migrate".
  args.push_back(target.service);
  args.insert(args.end(), std::make_move_iterator(words.begin()),
              std::make_move_iterator(words.end()));
  return ComposeCommand(dir, std::move(args));
}

Command BackendExec(const std::string& dir, std::vector<std::string> words) {
  return ComposeExec(dir, ExecTarget{}, std::move(words));
}

}  // namespace orvik::routing

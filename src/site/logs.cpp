/*
 * Turns the log options into one "docker compose logs" call and translates its failures.
 * Configuration, line count and service names are checked in that order, and docker is started
 * only when they all pass. Arguments are collected along the way, with the options ahead of the
 * service names.
 */
#include "site/logs.h"

#include <algorithm>
#include <utility>

#include "config/config.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "routing/attach.h"
#include "routing/docker.h"
#include "site/status.h"

namespace orvik::site {
namespace {

// Digits only: docker would take "all" or a negative number in its own way, and anything else
// would reach docker unchecked.
bool IsLineCount(const std::string& text) {
  // Nine digits at most keeps the number within a 32-bit int: 999999999 passes, 1000000000 does
  // not. "0" is accepted; an empty text, which an option given without content would yield, is
  // refused.
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

Status ShowLogs(const routing::Deps& deps, const LogsOptions& options) {
  ORVIK_TRY_WRAP(config::LoadConfig(deps.project_dir), "no configuration found");
  if (options.tail && !IsLineCount(*options.tail)) {
    return Fail("invalid --tail value \"" + *options.tail +
                "\": want a whole number of lines, 0 or more");
  }
  std::vector<std::string> args{"logs"};
  if (options.follow) args.push_back("--follow");
  if (options.tail) {
    args.push_back("--tail");
    args.push_back(*options.tail);
  }
  // The declared services are read only when names were given, so a request for the whole stack
  // does not depend on that lookup. The first unknown name ends the command, and accepted names
  // keep the order they were typed in.
  if (!options.services.empty()) {
    auto known = DeclaredServices(deps.project_dir);
    if (!known) return Fail(known.error());
    for (const auto& service : options.services) {
      if (std::find(known->begin(), known->end(), service) == known->end()) {
        return Fail("unknown service \"" + service +
                    "\" (services of this project: " + JoinNames(*known) + ")");
      }
      args.push_back(service);
    }
  }
  Status shown =
      routing::RunAttached(deps.runner, routing::ComposeCommand(deps.project_dir, std::move(args)),
                           routing::Attach::kOutput, deps.console.Out(), deps.console.Err());
  if (shown) return Ok();
  // Ctrl+c is how a follow ends: main finishes through the signal and prints nothing.
  if (shown.error().Is(interrupt::ErrInterrupted())) return shown;
  // A missing docker client gets advice in place of the runner's error; other failures keep their
  // cause behind a prefix.
  if (shown.error().Is(ErrNotFound())) {
    return Fail("docker not found in PATH (install Docker, then try again)");
  }
  return Fail(shown.error().Wrap("docker compose logs failed"));
}

}  // namespace orvik::site

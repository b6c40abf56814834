/*
 * Records a host path as the SSH key and, where possible, brings the project's running backend in
 * line at once. The path is made absolute, checked to exist and saved before any container is
 * touched, so the choice survives a failure in the later steps. Applying it needs both a loadable
 * configuration and a running backend; lacking either, the command still succeeds and prints a
 * hint.
 */
#include "site/ssh_key.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "compose/compose.h"
#include "config/config.h"
#include "config/ssh_key.h"
#include "platform/fs.h"
#include "routing/stack.h"

namespace orvik::site {

namespace {

constexpr const char* kRunApplies = "Run `orvik run` in the project folder to apply it.\n";

// The backend mounts the key: a running one must be recreated from the rewritten compose file.
Status ApplyMount(const std::string& project_dir, std::ostream& out, ProcessRunner& runner) {
  auto cfg = config::LoadConfig(project_dir);
  if (!cfg) {
    out << kRunApplies;
    return Ok();
  }
  auto running = routing::RunningServices(runner, project_dir);
  // A failed listing counts as no running backend, so the import ends with the hint instead of an
  // error.
  bool backend_runs =
      running && std::ranges::any_of(*running, [](auto& r) { return r.service == "backend"; });
  if (!backend_runs) {
    out << kRunApplies;
    return Ok();
  }
  ORVIK_TRY_WRAP(compose::WriteDockerCompose(project_dir, *cfg), "failed to generate compose.yml");
  ORVIK_TRY_WRAP(routing::ApplyToRunning(runner, project_dir, {"backend"}, out,
                                         "Recreating the backend container to mount it..."),
                 "failed to apply the new mount");
  return Ok();
}

}  // namespace

Status ImportSSHKey(const routing::Deps& deps, const std::string& path) {
  if (path.empty()) return Fail("path cannot be empty");
  auto abs = fs::Abs(ExpandTilde(path));
  if (!abs) return Fail(abs.error().Wrap("invalid path"));
  struct stat info {};
  if (::stat(abs->c_str(), &info) != 0) {
    // errno is copied first, since the calls that build the message may overwrite it.
    int code = errno;
    if (code == ENOENT) return Fail("path does not exist: " + *abs);
    return Fail(PathError("stat", *abs, code).Wrap("failed to read path"));
  }
  ORVIK_TRY_WRAP(config::SaveSSHKeyPath(*abs), "failed to save SSH key path");
  std::ostream& out = deps.console.Out();
  out << fmt::format("✓ SSH Key path successfully imported: {}\n", *abs);
  out << "This path will be automatically mounted into the backend container at "
         "/home/frappe/.ssh\n";
  return ApplyMount(deps.project_dir, out, deps.runner);
}

}  // namespace orvik::site

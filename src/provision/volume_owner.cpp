// Whose volumes "docker compose down -v" would remove. Compose names a stack, and so its volumes,
// after the project folder's base name: a project in another folder of the same name shares
// them, and recreating "its" database volume would destroy the other project's data.
#include <sys/stat.h>

#include <sstream>

#include "config/project.h"
#include "config/registry.h"
#include "platform/fs.h"
#include "provision/provisioner.h"
#include "routing/docker.h"

namespace orvik::provision {
namespace {

constexpr const char* kWorkingDirLabel = "com.docker.compose.project.working_dir";

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Error Refusal(const std::string& other) {
  return Error("refusing to remove the stack's volumes: they may belong to the project in " +
               other + ", whose folder has the same name (Compose names the volumes after it); " +
               "nothing was removed");
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

Status Provisioner::CheckVolumesBelongHere() {
  auto here = fs::Abs(dir_);
  if (!here) return Fail(here.error());
  // The containers Compose counts as this stack say which folder they were started from.
  Command ps = routing::ComposeCommand(dir_, {"ps", "-a", "-q"});
  ps.out = Stream::kCapture;
  Outcome listed;
  if (auto st = runner_.Run(ps, &listed); !st) {
    return Fail(st.error().Wrap("cannot tell whose volumes these are: docker compose ps"));
  }
  std::vector<std::string> ids = Words(listed.out);
  if (!ids.empty()) {
    Command inspect = routing::DockerCommand(
        dir_, {"inspect", "--format",
               std::string("{{index .Config.Labels \"") + kWorkingDirLabel + "\"}}"});
    inspect.args.insert(inspect.args.end(), ids.begin(), ids.end());
    inspect.out = Stream::kCapture;
    Outcome labels;
    if (auto st = runner_.Run(inspect, &labels); !st) {
      return Fail(st.error().Wrap("cannot tell whose volumes these are: docker inspect"));
    }
    std::istringstream lines(labels.out);
    for (std::string folder; std::getline(lines, folder);) {
      if (!folder.empty() && folder != *here && !SameFolder(folder, *here)) {
        return Fail(Refusal(folder));
      }
    }
  }
  // A stack that is down has no containers left to ask: the registry knows the other projects.
  auto registry = config::LoadRegistry();
  if (!registry) return Ok();
  const std::string name = config::ComposeProjectName(*here);
  for (const config::Project& project : registry->projects) {
    if (config::ComposeProjectName(project.path) != name) continue;
    if (SameFolder(project.path, *here) || !FolderExists(project.path)) continue;
    return Fail(Refusal(project.path));
  }
  return Ok();
}

}  // namespace orvik::provision

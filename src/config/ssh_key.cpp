#include "config/ssh_key.h"

#include "platform/fs.h"
#include "platform/text.h"

namespace orvik::config {

// Never the current folder instead: a file found there could mount any folder into the
// containers, and one written there could end up in a repository.
namespace {

Result<std::string> PathFile() {
  auto home = fs::HomeDir();
  if (!home) return Fail(home.error().Wrap("cannot locate the ssh key path file"));
  return fs::Join(*home, kSSHKeyPathFile);
}

}  // namespace

std::string SSHKeyPathFile() { return PathFile().value_or(""); }

Status SaveSSHKeyPath(const std::string& path) {
  auto file = PathFile();
  if (!file) return Fail(file.error());
  return fs::WriteFileAtomic(*file, path, 0600);
}

std::string GetSSHKeyPath() {
  auto file = PathFile();
  if (!file) return std::string();
  auto data = fs::ReadFile(*file);
  return data ? text::TrimSpace(*data) : std::string();
}

}  // namespace orvik::config

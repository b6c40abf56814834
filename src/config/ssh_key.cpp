#include "config/ssh_key.h"

#include "config/text.h"
#include "platform/fs.h"

namespace orvik::config {

std::string SSHKeyPathFile() {
  auto home = fs::HomeDir();
  return home ? fs::Join(*home, kSSHKeyPathFile) : std::string(kSSHKeyPathFile);
}

Status SaveSSHKeyPath(const std::string& path) {
  return fs::WriteFileAtomic(SSHKeyPathFile(), path, 0600);
}

std::string GetSSHKeyPath() {
  auto data = fs::ReadFile(SSHKeyPathFile());
  return data ? text::TrimSpace(*data) : std::string();
}

}  // namespace orvik::config

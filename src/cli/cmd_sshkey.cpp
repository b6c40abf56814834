/*
 * Imports a host SSH key file or folder for use in the containers, from --path or the default
 * location.
 */
#include "cli/commands.h"
#include "platform/fs.h"
#include "site/ssh_key.h"

namespace orvik::cli {

namespace {
// Positional arguments are ignored.
Status RunSshKeyImport(Context& context) {
  return site::ImportSSHKey(context.deps, context.flags.String("path"));
}

// Runs while the tree is being built, so the resolved folder becomes the flag's declared default.
// If no home directory is found, the literal "~/.ssh" is used instead.
std::string DefaultKeyPath() {
  auto home = fs::HomeDir();
  return home ? fs::Join(*home, ".ssh") : "~/.ssh";
}
}  // namespace

void RegisterSshKeyCommands(Command& root) {
  Command& ssh_key =
      root.Add({.usage = "ssh-key", .short_help = "Manage SSH Keys for the containers"});
  ssh_key.Add({
      .usage = "import",
      .short_help = "Import host SSH key or folder to be mounted in the containers",
      .flags = {{.name = "path",
                 .default_value = DefaultKeyPath(),
                 .help = "Path to SSH key file or directory",
                 .path_value = true}},
      .handler = RunSshKeyImport,
  });
}

}  // namespace orvik::cli

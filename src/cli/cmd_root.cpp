/*
 * Builds the command tree and is the way in for a whole command line. The process entry turns argv
 * into words and creates the real dependencies; the second Execute takes them ready-made, so it
 * also runs with others. Each line is then answered as a version request, a completion request or
 * a normal dispatch, in that order.
 */
#include "cli/banner.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/root.h"

namespace orvik::cli {

std::unique_ptr<Command> BuildTree() {
  auto root = MakeRoot({
      .usage = "orvik",
      .short_help = "orvik CLI tool for managing ERPNext development and production environments",
      .long_help = "orvik is a beautiful and cross-platform TUI/CLI tool to initialize, configure, "
                   "and manage ERPNext local development and production environments.",
  });
  // A new command has to be added to this list to become reachable. Each function receives the
  // finished root, whose path the children's paths are built from.
  for (auto* add :
       {RegisterAppCommands,      RegisterBackupCommands,       RegisterCompletionCommands,
        RegisterDashboardCommand, RegisterDevCommands,          RegisterDevmodeCommand,
        RegisterDoctorCommand,    RegisterExecCommand,          RegisterGithubCommands,
        RegisterHelpCommand,      RegisterHostnameCommand,      RegisterLangCommands,
        RegisterListCommand,      RegisterLogsCommand,          RegisterMigrateCommand,
        RegisterNewCommand,       RegisterResetPasswordCommand, RegisterRunCommand,
        RegisterSshKeyCommands,   RegisterStatusCommand,        RegisterStopCommand,
        RegisterSwarmCommands,    RegisterUpgradeCommand,       RegisterVerifyCommand,
        RegisterVersionCommand}) {
    add(*root);
  }
  return root;
}

namespace {

// The version forms are answered before the tree is built or a process runner exists: printing
// one line should cost no more than loading the executable.
bool AnswerVersion(const std::vector<std::string>& words, std::ostream& out) {
  // Only a lone version word takes this shortcut; "version --help" has two words and goes through
  // the tree.
  if (words.size() != 1 || (words[0] != "--version" && words[0] != "-v" && words[0] != "version")) {
    return false;
  }
  // PrintVersion does not write through this stream, so text still buffered in it has to go out
  // first.
  out.flush();
  PrintVersion();
  return true;
}

}  // namespace

Status Execute(const std::vector<std::string>& words, const routing::Deps& deps) {
  if (AnswerVersion(words, deps.console.Out())) return Ok();
  auto root = BuildTree();
  // Completion is caught before Dispatch, with the marker word removed, so the remaining words are
  // the line being completed.
  if (!words.empty() && words[0] == kCompleteCommand) {
    WriteCompletions(*root, {words.begin() + 1, words.end()}, deps.console.Out());
    return Ok();
  }
  return Dispatch(*root, words, deps);
}

Status Execute(int argc, char** argv) {
  // Skips the program name. With argc 0 the range is empty instead of starting beyond its end.
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (AnswerVersion(words, StandardConsole().Out())) return Ok();
  routing::Deps deps{.project_dir = ".",
                     .runner = RealRunner(),
                     .console = StandardConsole(),
                     .http = http::NetworkClient(),
                     .clock = SystemClock(),
                     .modes = routing::ReadRunModes()};
  return Execute(words, deps);
}

}  // namespace orvik::cli

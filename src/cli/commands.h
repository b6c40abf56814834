// One registration function per command family; each adds its commands, flags and handlers to
// the root. BuildTree (root.h) calls them all.
#pragma once

#include "cli/command.h"

namespace orvik::cli {

// Declares the functions that build up the command tree, which parsing, help, completion and the
// manual page then read. Each one takes the root by reference and changes it in place, and since
// it returns nothing, a caller gets no result to check. A new family needs three things together:
// a declaration here, its definition, and a call where the tree is built.
void RegisterAppCommands(Command& root);
void RegisterBackupCommands(Command& root);
void RegisterCompletionCommands(Command& root);
void RegisterDashboardCommand(Command& root);
void RegisterDevCommands(Command& root);
void RegisterDevmodeCommand(Command& root);
void RegisterDoctorCommand(Command& root);
void RegisterExecCommand(Command& root);
void RegisterGithubCommands(Command& root);
void RegisterHelpCommand(Command& root);
void RegisterHostnameCommand(Command& root);
void RegisterLangCommands(Command& root);
void RegisterListCommand(Command& root);
void RegisterLogsCommand(Command& root);
void RegisterMigrateCommand(Command& root);
void RegisterNewCommand(Command& root);
void RegisterResetPasswordCommand(Command& root);
void RegisterRunCommand(Command& root);
void RegisterSshKeyCommands(Command& root);
void RegisterStatusCommand(Command& root);
void RegisterStopCommand(Command& root);
void RegisterSwarmCommands(Command& root);
void RegisterUpgradeCommand(Command& root);
void RegisterVerifyCommand(Command& root);
void RegisterVersionCommand(Command& root);

}  // namespace orvik::cli

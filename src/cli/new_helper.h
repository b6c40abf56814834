// `orvik new`: creating a project directory with its configuration, from flags or through the
// setup wizard, registering it, and optionally provisioning it at once.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "screens/wizard_model.h"

namespace orvik::cli {

// The console of the command. `in_fd` is the descriptor behind `in` (-1 when it is not a file,
// as in tests): the password prompt turns terminal echo off on it.
struct NewConsole {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  int in_fd = -1;
};

// The flag values; a flag that was not given is empty, 0 or false.
struct NewOptions {
  std::string dir;  // the argument as typed
  std::string name;
  std::int64_t port = 0;
  bool local = false;
  bool staging = false;
  bool production = false;
  std::string host_name;
  std::string admin_password;
  std::string apps;
  std::string image;
  std::string version;
  bool auto_check_version = false;
  bool run = false;
  std::string github_token;
  std::string ssh_key;
};

// The steps that need a terminal or another subsystem, replaceable in tests.
struct NewDeps {
  std::function<Result<config::Config>(const std::string& project_name,
                                       const std::optional<config::Config>& loaded,
                                       const screens::WizardFlags& flags)>
      run_wizard;
  std::function<Status(const std::string& dir, bool dry_run)> run_provisioning;
};

// The whole command. Failures the command reports itself come back as cli::ExitRequest (with
// their message already written); others are returned for main to print ("Error: ...").
Status CreateProject(const NewOptions& options, const NewDeps& deps, NewConsole& console);

// The values buildConfigFromFlags takes besides the existing configuration.
struct FlagValuesForConfig {
  std::string company;
  std::string host_name;
  int port = 0;
  std::string environment;
  std::string admin_password;
  std::string image;
  std::string version;
  std::string apps;
  bool auto_check_version = false;
};

// A validated configuration from flags, the existing configuration (when there is one) and
// defaults; asks for the Administrator password only when neither gives one. Error: the first
// rule Config::Validate finds broken.
Result<config::Config> BuildConfigFromFlags(const std::optional<config::Config>& existing,
                                            const FlagValuesForConfig& values, NewConsole& console);

// The --apps text: comma-separated names (default repository by lower-cased name) or
// "name:url" items (split at the first ":" when the item also holds a "/").
config::AppsList ParseAppsFlag(std::string_view text);

enum class Echo { kShow, kHide };

// Prints "label [default]: " (or the label alone when there is no default), reads one line and
// returns it trimmed, or the default when the line is blank or input ended. With Echo::kHide
// and a terminal behind the console, the typed text is not shown (echo comes back afterwards,
// also when the process is interrupted).
std::string PromptLine(std::string_view label, std::string_view default_value, NewConsole& console,
                       Echo echo = Echo::kShow);

// The overwrite question's answer: one line of at most 128 bytes; yes when it begins with "y"
// after trimming and lower-casing.
bool ReadYes(NewConsole& console);

// The argument holds "<", ">", "|", "*" or "?".
bool IsInvalidDirName(std::string_view dir);
// The directory can be listed and holds an entry that is not one of the tool's own files (its
// lock file and the leftovers of an interrupted save count as its own).
bool IsNotEmpty(const std::string& dir);
// ".NAME.tmp-" and six letters or digits, NAME one of the tool's own files: what an atomic save
// that was interrupted leaves behind.
bool IsSaveLeftover(std::string_view name);
// Removes such leftovers from `dir`, under the project's lock; failures are passed over.
void RemoveSaveLeftovers(const std::string& dir);
// Refuses an empty argument (it would mean the current folder, without the overwrite question)
// and a project name (the absolute path's last element) that is not valid UTF-8 or holds a line
// end, which the registry cannot keep as it is.
Status CheckProjectDirName(const std::string& dir);
using fs::ExpandTilde;

}  // namespace orvik::cli

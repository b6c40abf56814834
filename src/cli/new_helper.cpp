/*
 * Supports the creation of a project: it reads answers from the console, merges flags with an
 * existing configuration, and checks the target directory. BuildConfigFromFlags settles each value
 * in turn, asks for the admin password only if nothing supplies it, and validates the finished
 * result. PromptLine hides typing through EchoOff, which shares file-level state with a signal
 * handler, so only one can be active at a time. The directory checks and the removal of leftover
 * temporary files rely on one list of the program's own file names.
 */
#include "cli/new_helper.h"

#include <dirent.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <memory>
#include <vector>

#include "config/app_repos.h"
#include "config/password.h"
#include "config/project_lock.h"
#include "config/settings.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace orvik::cli {
namespace {

// Used for two things: IsNotEmpty ignores these names, and IsSaveLeftover builds the temporary
// names that may be deleted from them. A name added here affects both.
constexpr std::array<std::string_view, 7> kOwnFiles = {
    "orvik-config.yaml",  "orvik-config.json", "orvik-config.txt", "compose.yml",
    "docker-compose.yml", ".site-initialized", config::kLockFile};
// An atomic save writes ".NAME.tmp-" and six letters or digits, then renames it over NAME.
constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6;
constexpr std::size_t kAnswerLimit = 128;

// While a password is typed the terminal does not echo; a signal that ends the process in the
// middle must not leave the user's shell without echo, so the handlers put it back first.
constexpr std::array<int, 3> kRestoreSignals = {SIGINT, SIGTERM, SIGHUP};
// File-level because a signal handler gets nothing but the signal number. It must be filled before
// the handlers are installed.
termios g_saved_termios;
// -1 while echo is not switched off. The handler may run between any two steps, hence the type
// that C++ allows it to read.
volatile sig_atomic_t g_echo_fd = -1;
// Entry i belongs to entry i of kRestoreSignals, so both arrays must keep the same length and
// order.
std::array<struct sigaction, 3> g_previous_actions;

// Puts back the terminal, then the earlier action for this signal, then raises it again. The
// signal is blocked while its handler runs, so the second one arrives on return and meets the
// earlier action, which by default ends the process.
void RestoreEchoAndReraise(int signal_number) {
  if (g_echo_fd >= 0) ::tcsetattr(g_echo_fd, TCSANOW, &g_saved_termios);
  for (std::size_t i = 0; i < kRestoreSignals.size(); ++i) {
    if (kRestoreSignals[i] == signal_number) {
      ::sigaction(signal_number, &g_previous_actions[i], nullptr);
    }
  }
  ::raise(signal_number);
}

// Switches echo off for the length of a scope and restores the terminal and the signal actions at
// its end.
class EchoOff {
 public:
  explicit EchoOff(int fd) {
    termios settings;
    // With piped input or a closed descriptor nothing is changed, and the destructor then has
    // nothing to undo.
    if (fd < 0 || !::isatty(fd) || ::tcgetattr(fd, &settings) != 0) return;
    g_saved_termios = settings;
    g_echo_fd = fd;
    struct sigaction action = {};
    action.sa_handler = RestoreEchoAndReraise;
    ::sigemptyset(&action.sa_mask);
    // Installed before echo goes off, so there is no moment in which a signal could end the
    // process and leave the terminal silent.
    for (std::size_t i = 0; i < kRestoreSignals.size(); ++i) {
      ::sigaction(kRestoreSignals[i], &action, &g_previous_actions[i]);
    }
    // ECHONL keeps the line end visible, so the next output starts on a new line.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    settings.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSANOW, &settings);
    active_ = true;
  }
  ~EchoOff() {
    // Undoes the steps in reverse: the terminal first, while the handlers still cover it, then the
    // signal actions, then the descriptor.
    if (!active_) return;
    ::tcsetattr(g_echo_fd, TCSANOW, &g_saved_termios);
    for (std::size_t i = 0; i < kRestoreSignals.size(); ++i) {
      ::sigaction(kRestoreSignals[i], &g_previous_actions[i], nullptr);
    }
    g_echo_fd = -1;
  }
  // A copy would restore the terminal and the signal actions a second time.
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
};

bool IsOwnFile(std::string_view name) {
  for (std::string_view own : kOwnFiles) {
    if (name == own) return true;
  }
  return IsSaveLeftover(name);
}

config::App ParseAppItem(const std::string& item) {
  const std::size_t colon = item.find(':');
  // The first colon splits the item, so "shop:git/shop" gives "shop" and "git/shop", and later
  // colons stay in the second part. Without both a colon and a slash the whole item is the name;
  // its repository is looked up in lower case, while the name keeps its spelling.
  if (colon != std::string::npos && item.find('/') != std::string::npos) {
    return {text::TrimSpace(item.substr(0, colon)), text::TrimSpace(item.substr(colon + 1))};
  }
  return {item, config::GetStandardAppRepo(text::AsciiLower(item))};
}

// The flag when given, else the existing value when there is one, else the fallback.
std::string FirstOf(const std::string& flag, const std::optional<config::Config>& existing,
                    std::string config::Config::*field, const std::string& fallback) {
  // An empty flag counts as not given, and an empty stored value is passed over too. The member
  // pointer lets one function serve several fields.
  if (!flag.empty()) return flag;
  if (existing && !((*existing).*field).empty()) return (*existing).*field;
  return fallback;
}

// Asks only when neither the flag nor the stored configuration has a password. An empty answer or
// the end of input leads to a generated one, which is announced but not printed.
std::string AdminPassword(const std::optional<config::Config>& existing, const std::string& flag,
                          NewConsole& console) {
  if (!flag.empty()) return flag;
  if (existing && !existing->admin_password.empty()) return existing->admin_password;
  std::string answer =
      PromptLine("Admin Password (leave empty to auto-generate): ", "", console, Echo::kHide);
  if (!answer.empty()) return answer;
  console.out << "  → Auto-generated admin password.\n";
  return config::GenerateRandomPassword();
}

}  // namespace

// Empty items are dropped, so "a, ,b" gives two apps. Order and duplicates are kept.
config::AppsList ParseAppsFlag(std::string_view text) {
  config::AppsList apps;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string item = text::TrimSpace(text.substr(0, comma));
    if (!item.empty()) apps.push_back(ParseAppItem(item));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return apps;
}

Result<config::Config> BuildConfigFromFlags(const std::optional<config::Config>& existing,
                                            const FlagValuesForConfig& values,
                                            NewConsole& console) {
  config::Config c;
  // No flag sets the database passwords, so they are carried over from the stored configuration;
  // otherwise the defaults of Config stay.
  if (existing) {
    c.db_root_password = existing->db_root_password;
    c.db_password = existing->db_password;
  }
  // Company, port, environment and the version check come from the flags alone, even when a
  // configuration exists.
  c.company = values.company;
  c.host_name = FirstOf(values.host_name, existing, &config::Config::host_name,
                        "http://localhost:" + std::to_string(values.port));
  c.port = values.port;
  c.environment = values.environment;
  c.admin_password = AdminPassword(existing, values.admin_password, console);
  c.image =
      FirstOf(values.image, existing, &config::Config::image, config::settings::DefaultImage());
  c.version = FirstOf(values.version, existing, &config::Config::version, config::kDefaultVersion);
  // The flag replaces the stored list and is not merged with it. With neither, the default of
  // Config stays.
  if (!values.apps.empty()) {
    c.apps = ParseAppsFlag(values.apps);
  } else if (existing && !existing->apps.empty()) {
    c.apps = existing->apps;
  }
  c.auto_check_version = values.auto_check_version;
  // Runs last, so that it sees the merged values, whether they came from flags, storage or the
  // prompt.
  ORVIK_TRY(c.Validate());
  return c;
}

std::string PromptLine(std::string_view label, std::string_view default_value, NewConsole& console,
                       Echo echo) {
  // Without a default the label is printed as it is and must bring its own colon; with one, the
  // brackets and the colon are added here.
  if (default_value.empty()) {
    console.out << label;
  } else {
    console.out << label << " [" << default_value << "]: ";
  }
  console.out.flush();
  std::string line;
  bool complete = false;
  {
    std::unique_ptr<EchoOff> echo_off;
    if (echo == Echo::kHide) echo_off = std::make_unique<EchoOff>(console.in_fd);
    // A last line without a line end sets eof and counts as incomplete, so the default is returned
    // instead of half an answer. The block ends right after the read, which brings echo back at
    // once.
    complete = static_cast<bool>(std::getline(console.in, line)) && !console.in.eof();
  }
  const std::string trimmed = text::TrimSpace(line);
  if (!complete || trimmed.empty()) return std::string(default_value);
  return trimmed;
}

bool ReadYes(NewConsole& console) {
  std::string answer;
  char c = 0;
  // Stops after the line end or 128 characters, so endless input cannot fill memory; anything
  // beyond that stays in the stream.
  while (answer.size() < kAnswerLimit && console.in.get(c)) {
    answer.push_back(c);
    if (c == '\n') break;
  }
  // "Yes" and "  y" count as yes; an empty answer or the end of input counts as no.
  return text::AsciiLower(text::TrimSpace(answer)).starts_with('y');
}

bool IsSaveLeftover(std::string_view name) {
  if (!name.starts_with('.')) return false;
  name.remove_prefix(1);
  for (std::string_view own : kOwnFiles) {
    // The length must match exactly: "compose.yml" (11), the marker (5) and the suffix (6) make 22
    // after the leading dot. This also keeps the substr calls below within the name.
    if (name.size() != own.size() + kTempMarker.size() + kTempSuffixLength) continue;
    if (!name.starts_with(own) || name.substr(own.size(), kTempMarker.size()) != kTempMarker) {
      continue;
    }
    std::string_view suffix = name.substr(own.size() + kTempMarker.size());
    if (std::all_of(suffix.begin(), suffix.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        })) {
      return true;
    }
  }
  return false;
}

void RemoveSaveLeftovers(const std::string& dir) {
  // Under the project's lock no save is under way, so no temporary file found is still in use.
  auto lock = config::ProjectLock::Acquire(dir);
  // Without the lock nothing is removed and no error is reported. Once taken, it is held until the
  // function returns, so the removal is covered too.
  if (!lock) return;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return;
  // Names are collected first and removed after the directory is closed, so the listing does not
  // change while it is read.
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(handle)) {
    if (IsSaveLeftover(entry->d_name)) leftovers.emplace_back(entry->d_name);
  }
  ::closedir(handle);
  for (const std::string& name : leftovers) (void)fs::Remove(fs::Join(dir, name));
}

Status CheckProjectDirName(const std::string& dir) {
  if (dir.empty()) return Fail("project directory cannot be empty");
  // The name the registry keeps: that of the absolute path, so "." is named too.
  auto abs = fs::Abs(dir);
  // If no absolute path can be found, the name is taken from the path as given.
  const std::string name = fs::Base(abs ? *abs : dir);
  if (!text::IsValidUTF8(name)) {
    return Fail("invalid project directory name " + text::Quote(name) + ": not valid UTF-8");
  }
  if (name.find_first_of("\r\n") != std::string::npos) {
    return Fail("invalid project directory name " + text::Quote(name) + ": contains a line end");
  }
  return Ok();
}

// Looks at the whole string, so one of these characters in a parent directory also counts.
bool IsInvalidDirName(std::string_view dir) {
  return dir.find_first_of("<>|*?") != std::string_view::npos;
}

// True only if something other than the program's own files is there. A directory holding just
// "compose.yml" gives false, and so does one that is missing or cannot be opened.
bool IsNotEmpty(const std::string& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return false;
  bool foreign = false;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!IsOwnFile(name)) {
      foreign = true;
      break;
    }
  }
  ::closedir(handle);
  return foreign;
}

}  // namespace orvik::cli

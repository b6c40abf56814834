// The single checks of `orvik doctor`; site/doctor.cpp runs them in order and side by side.
#include "site/doctor_checks.h"

#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "compose/build_context.h"
#include "compose/compose.h"
#include "config/config.h"
#include "config/password.h"
#include "config/project.h"
#include "config/registry.h"
#include "config/settings.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "routing/docker.h"
#include "routing/probe.h"
#include "routing/routing.h"
#include "site/paths.h"
#include "site/status.h"
#include "site/verify.h"

namespace orvik::site::doctor_checks {
namespace {

using Json = nlohmann::json;

// StackCheck treats this service apart: it is meant to finish, so its not running is no fault.
constexpr const char* kOneShotService = "configurator";
constexpr unsigned kImageUser = 1000;  // the image's "frappe" user and group
// Counted in bytes before the ellipsis that OneLine adds to a shortened line.
constexpr size_t kLineLimit = 160;
constexpr const char* kRunHint = "run `orvik run`";

Check Pass(std::string id, std::string message) {
  return {.id = std::move(id), .verdict = Verdict::kOk, .message = std::move(message)};
}
Check Warn(std::string id, std::string message, std::string hint) {
  return {.id = std::move(id),
          .verdict = Verdict::kWarning,
          .message = std::move(message),
          .hint = std::move(hint)};
}
Check Failure(std::string id, std::string message, std::string hint) {
  return {.id = std::move(id),
          .verdict = Verdict::kFailure,
          .message = std::move(message),
          .hint = std::move(hint)};
}

// At most kLineLimit bytes of one line, never ending inside a UTF-8 sequence.
std::string OneLine(std::string_view text) {
  std::string line(text.substr(0, text.find('\n')));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() <= kLineLimit) return line;
  // line[cut] is the first byte to be dropped. If it is a continuation byte, the cut moves back to
  // the start of its character: with a three-byte character at 159 to 161, cut goes from 160 to
  // 159 and the whole character is left out.
  size_t cut = kLineLimit;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut) + "…";
}

// Blank lines are passed over, so trailing newlines do not hide the last words of a log; text with
// nothing but blanks gives "".
std::string LastLine(const std::string& text) {
  std::istringstream in(text);
  std::string last;
  for (std::string line; std::getline(in, line);) {
    std::string trimmed(text::TrimSpace(line));
    if (!trimmed.empty()) last = std::move(trimmed);
  }
  return OneLine(last);
}

// An engine that accepts the connection but never answers would hold a docker call, and so the
// whole diagnosis, for ever: a call that outlives the limit is killed and reported as such.
constexpr std::chrono::seconds kCallLimit{20};

// Runs the command on the calling thread while a second thread waits for it to finish or for the
// limit to pass. The watcher uses this function's locals, so it is joined before they are read or
// go away.
Ran RunCaptured(ProcessRunner& runner, Command command) {
  command.out = Stream::kCapture;
  command.err = Stream::kCapture;
  auto interrupter = std::make_shared<Interrupter>();
  command.interrupt = interrupter;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool expired = false;
  std::thread watch([&] {
    std::unique_lock lock(mutex);
    // The predicate covers a command that ends before the wait begins: done is then already true
    // and the missed notification does not matter.
    if (!finished.wait_for(lock, kCallLimit, [&] { return done; })) {
      expired = true;
      interrupter->Interrupt(SIGKILL);
    }
  });
  Outcome outcome;
  Ran ran{.status = runner.Run(command, &outcome)};
  {
    // done is set under the mutex so that the watcher cannot test it and fall asleep in between,
    // which would cost the full limit.
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  watch.join();
  // Reading expired without the lock is fine after the join. The runner's own status for a killed
  // call is replaced, so the user reads about the time limit and not about a signal.
  if (expired) {
    ran.status = Fail(fmt::format("no answer within {} s", kCallLimit.count()));
    // Reason() prefers stderr over the status, so partial stderr would hide the time limit.
    outcome.err.clear();
  }
  ran.out = std::move(outcome.out);
  ran.err = std::move(outcome.err);
  return ran;
}

// Names at most limit words and counts the rest: six words with a limit of 4 give "a, b, c, d (and
// 2 more)".
std::string JoinWords(const std::vector<std::string>& words, size_t limit = 4) {
  std::string text;
  for (size_t i = 0; i < words.size() && i < limit; ++i) text += (i ? ", " : "") + words[i];
  if (words.size() > limit) text += fmt::format(" (and {} more)", words.size() - limit);
  return text;
}

// Compares device and inode, so a symbolic link or another spelling of the path still counts as
// the same folder. If either path cannot be looked up, equal text decides.
bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

Check Skip(std::string id, const std::string& reason) {
  return {.id = std::move(id), .verdict = Verdict::kSkipped, .message = "skipped (" + reason + ")"};
}

// A program's own words on stderr say more than an exit status, so they come first. The result is
// "" for a call that succeeded without writing to stderr.
std::string Ran::Reason() const {
  std::string said(text::TrimSpace(err));
  if (!said.empty()) return OneLine(said);
  return status ? "" : OneLine(status.error().Text());
}

// ---- docker, Compose, the engine ----------------------------------------------------------

Ran ComposeVersion(ProcessRunner& runner) {
  return RunCaptured(runner, routing::ComposeCommand("", {"version"}));
}

// Prints the server version and the data root with a tab between them; JudgeDocker splits the line
// at that tab.
Ran EngineInfo(ProcessRunner& runner) {
  return RunCaptured(
      runner,
      routing::DockerCommand("", {"info", "--format", "{{.ServerVersion}}\t{{.DockerRootDir}}"}));
}

// Works from two finished calls and runs nothing itself. It sets facts.docker, facts.compose and
// facts.engine, which decide what Diagnose may go on to check.
void JudgeDocker(const Ran& compose, const Ran& info, EngineFacts& facts,
                 std::map<std::string, Check>& checks) {
  // Either call failing to find the program settles it. The return leaves "compose" and "engine"
  // without a verdict and every fact at its default.
  if (compose.NotFound() || info.NotFound()) {
    checks["docker"] = Failure("docker", "docker not found in PATH",
                               "install Docker (https://docs.docker.com/engine/install/), "
                               "then try again");
    return;
  }
  facts.docker = true;
  checks["docker"] = Pass("docker", "docker found");
  // "Docker Compose version v2.29.1", or another Compose's own wording.
  std::string version = OneLine(text::TrimSpace(compose.out));
  for (std::string_view prefix : {"Docker Compose version ", "docker-compose version "}) {
    // "Docker Compose version v2.29.1" becomes "v2.29.1", so the message does not say the name
    // twice. Other wording is kept whole.
    if (version.starts_with(prefix)) version.erase(0, prefix.size());
  }
  if (compose.status && !version.empty()) {
    facts.compose = true;
    checks["compose"] = Pass("compose", "Docker Compose " + version);
  } else {
    checks["compose"] =
        Failure("compose", "the Docker Compose plug-in does not answer: " + compose.Reason(),
                "install the Docker Compose plug-in (docker-compose-plugin), "
                "then try again");
  }
  std::string line(text::TrimSpace(info.out));
  const size_t tab = line.find('\t');
  // Without a tab, find gives npos and substr takes the whole line as the version; root_dir then
  // stays empty and DiskCheck looks at the project folder alone.
  std::string server = line.substr(0, tab);
  // A successful exit is not enough: the client must also have printed a version, which comes from
  // the server.
  if (info.status && !server.empty()) {
    facts.engine = true;
    if (tab != std::string::npos) facts.root_dir = line.substr(tab + 1);
    checks["engine"] = Pass("engine", "the Docker engine " + OneLine(server) + " answers");
    return;
  }
  const std::string reason = info.status ? "no server version" : info.Reason();
  // The wording changes the hint alone: an engine that runs but refuses this user needs a group
  // change, not a start.
  const bool denied = reason.find("permission denied") != std::string::npos;
  checks["engine"] = Failure(
      "engine", "the Docker engine does not answer: " + reason,
      denied ? "add your user to the docker group (then log in again), or run as root"
             : "start the Docker engine (e.g. `sudo systemctl start docker`), then try again");
}

// ---- the project's files ------------------------------------------------------------------

Check ConfigCheck(const std::string& dir, std::optional<config::Config>& cfg) {
  // Fills cfg on success and leaves it untouched on each failure, which is how Diagnose knows
  // whether the project can be looked at further.
  auto loaded = config::LoadConfig(dir);
  if (!loaded) {
    if (loaded.error().IsNotExist()) {
      return Failure("config", "no configuration (orvik-config.yaml) in this folder",
                     "run doctor in a project folder, or create a project with `orvik new`");
    }
    return Failure("config", "the configuration cannot be read: " + OneLine(loaded.error().Text()),
                   "fix orvik-config.yaml");
  }
  // The values the rest of the tool puts in for fields a project may leave empty.
  config::Config checked = *loaded;
  // The defaults go into a copy that exists to be validated. The caller gets the configuration as
  // loaded, empty fields included, so DatabaseCheck has to apply the password default itself.
  if (checked.image.empty()) checked.image = config::settings::DefaultImage();
  if (checked.version.empty()) checked.version = config::kDefaultVersion;
  // Stands in for an empty password during validation and never reaches cfg.
  if (checked.admin_password.empty()) checked.admin_password = "set";
  if (auto valid = checked.Validate(); !valid) {
    return Failure("config", "the configuration is invalid: " + OneLine(valid.error().Text()),
                   "fix orvik-config.yaml");
  }
  // loaded is moved from here, so the message below reads the port and layout from cfg.
  cfg = std::move(*loaded);
  return Pass("config",
              fmt::format("the configuration loads and is valid (port {}, {} layout)", cfg->port,
                          compose::IsDevelopment(cfg->environment) ? "development" : "production"));
}

namespace {

// A console that keeps what verify says to itself.
class QuietConsole : public Console {
 public:
  std::ostringstream& Out() override { return out_; }
  std::ostringstream& Err() override { return err_; }
  bool IsTerminal(ConsoleStream) const override { return false; }
  // Standard error comes after standard output, so LastLine picks a line from stderr whenever one
  // was written there.
  std::string Said() const { return out_.str() + err_.str(); }

 protected:
  InputLine ReadLine(Echo) override { return {}; }
  std::string ReadAnswer(std::size_t) override { return ""; }

 private:
  std::ostringstream out_;
  std::ostringstream err_;
};

}  // namespace

// Leaves the comparison to Verify and translates its result: an error is a failure, success with
// something printed is a warning, and silent success is a pass.
Check ComposeFileCheck(const routing::Deps& deps) {
  QuietConsole quiet;
  // Everything but the console is handed on unchanged. With the caller's console, Verify's own
  // output would land in the middle of the report and spoil the JSON form.
  routing::Deps verify_deps{.project_dir = deps.project_dir,
                            .runner = deps.runner,
                            .console = quiet,
                            .http = deps.http,
                            .clock = deps.clock,
                            .modes = deps.modes};
  Status verified = Verify(verify_deps, deps.project_dir);
  if (!verified) {
    const Error& error = verified.error();
    if (error.IsNotExist()) {
      return Failure("compose_file", "compose.yml is missing", kRunHint);
    }
    return Failure("compose_file",
                   "compose.yml disagrees with the configuration: " + OneLine(error.Text()),
                   "run `orvik run` (it writes compose.yml again from the configuration)");
  }
  std::string said = LastLine(quiet.Said());
  // Nine is the length of "Warning: "; the report marks the verdict itself.
  if (said.starts_with("Warning: ")) said.erase(0, 9);
  if (!said.empty()) {
    return Warn("compose_file", said, "check `version` in orvik-config.yaml");
  }
  return Pass("compose_file", "compose.yml agrees with the configuration");
}

// Compares the number of stale files with the number this program carries to tell a context that
// was never written from one that is partly out of date.
Check BuildContextCheck(const std::string& dir) {
  auto stale = compose::StaleContextFiles(dir);
  if (!stale) {
    return Warn("build_context",
                "the build context cannot be compared: " + OneLine(stale.error().Text()),
                "run `orvik run` (it writes the build context again)");
  }
  size_t carried = 0;
  // The slash keeps files of a folder whose name merely begins the same way out of the count.
  const std::string prefix = std::string(compose::kBuildContextFolder) + "/";
  for (const auto& file : compose::embedded::EmbeddedFiles()) {
    if (file.path.starts_with(prefix)) ++carried;
  }
  if (stale->empty()) {
    return Pass("build_context",
                fmt::format("the build context matches this orvik's ({} files)", carried));
  }
  // Tested after the empty case, so equal counts here mean that every carried file is reported
  // stale, and listing them all would tell the user nothing more.
  if (stale->size() == carried) {
    return Warn("build_context", "the build context is not written yet", kRunHint);
  }
  return Warn("build_context", "the build context differs from this orvik's: " + JoinWords(*stale),
              "run `orvik run` (it writes the build context again)");
}

// Answers two questions in one pass over the registry: which projects share this stack name,
// judged here, and which share this port, kept in facts for PortCheck. An unreadable registry
// leaves facts empty.
Check ProjectNameCheck(const std::string& abs, int port, RegistryFacts& facts) {
  auto registry = config::LoadRegistry();
  if (!registry) {
    return Warn("project_name",
                "the projects registry cannot be read: " + OneLine(registry.error().Text()),
                "repair or remove the registry file (orvik-manager/projects.json)");
  }
  const std::string ours = config::ComposeProjectName(abs);
  std::vector<std::string> sharing;
  for (const auto& project : registry->projects) {
    // This project is usually registered too and must not be reported as clashing with itself.
    if (project.path.empty() || SameFolder(project.path, abs)) continue;
    if (port > 0 && project.port == port) facts.same_port.push_back(project.path);
    if (config::ComposeProjectName(project.path) == ours) sharing.push_back(project.path);
  }
  if (!sharing.empty()) {
    return Failure("project_name",
                   "the registered project in " + JoinWords(sharing) +
                       " has a folder of the same name: Compose gives both the stack name \"" +
                       ours + "\" and the same volumes",
                   "move one of the two projects to a folder of another name");
  }
  return Pass("project_name", "no other registered project shares the stack name \"" + ours + "\"");
}

// Works out from owner, group and mode whether the image's user could write here, without starting
// a container or changing the folder.
Check AppsFolderCheck(const std::string& dir, const config::Config& cfg) {
  if (!compose::IsDevelopment(cfg.environment)) {
    return Skip("apps_folder", "not the development layout");
  }
  const std::string apps = fs::Join(dir, "apps");
  struct stat info {};
  if (::stat(apps.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Failure("apps_folder", "the apps folder is missing",
                   "run `orvik run` (it creates the folder)");
  }
  // Writing into a folder needs both its write and search bits for whoever the image runs as.
  mode_t needed = S_IWOTH | S_IXOTH;
  // The system applies one class of permission bits: the owner's if the uid matches, else the
  // group's, else the others'. A folder owned by uid 1000 with mode 0577 therefore fails, although
  // everyone else may write to it.
  if (info.st_uid == kImageUser) {
    needed = S_IWUSR | S_IXUSR;
  } else if (info.st_gid == kImageUser) {
    needed = S_IWGRP | S_IXGRP;
  }
  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so
  // a usual folder reads "mode 0755".
  const std::string facts =
      fmt::format("owner {}:{}, mode {:04o}", info.st_uid, info.st_gid, info.st_mode & 07777);
  // Both bits must be there. For an unrelated owner and group, mode 0755 masked with 0003 leaves
  // 0001, search without write, and fails.
  if ((info.st_mode & needed) != needed) {
    return Failure(
        "apps_folder",
        fmt::format("the apps folder is not writable by the image's user (uid {}): {}", kImageUser,
                    facts),
        fmt::format("`sudo chown -R {0}:{0} apps` (or make it writable for uid {0})", kImageUser));
  }
  return Pass("apps_folder",
              fmt::format("the apps folder is writable by the image's user ({})", facts));
}

// ---- disk space ---------------------------------------------------------------------------

namespace {

// On failure errno is left as statvfs set it, and DiskCheck reads it straight afterwards for the
// message.
std::optional<std::uint64_t> FreeBytes(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks an ordinary user may still take, without the share reserved for
  // root, in units of f_frsize. The cast comes before the product so that it is computed in 64
  // bits.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::string GiB(std::uint64_t bytes) {
  return fmt::format("{:.1f} GiB", static_cast<double>(bytes) / static_cast<double>(1ULL << 30));
}

}  // namespace

// Judges the project folder and, when it lies on another disk, Docker's data root as well; either
// one below the minimum makes the warning. An empty root_dir means the engine did not tell.
Check DiskCheck(const std::string& dir, const std::string& root_dir, std::uint64_t minimum) {
  auto here = FreeBytes(dir);
  if (!here) {
    return Warn(
        "disk",
        "the free space of the project folder cannot be read: " + Error::FromErrno(errno).Text(),
        "check the project folder's disk");
  }
  std::string message = GiB(*here) + " free in the project folder";
  // Exactly the minimum is still enough: with 5 GiB asked for, 5 GiB free passes.
  bool low = *here < minimum;
  if (!root_dir.empty()) {
    struct stat a {
    }, b{};
    // The engine may run elsewhere, so its data root need not exist here. That adds a remark and
    // does not count as low space.
    if (::stat(root_dir.c_str(), &b) != 0) {
      message += ", Docker's data root " + root_dir + " is not on this machine";
    } else if (::stat(dir.c_str(), &a) == 0 && a.st_dev == b.st_dev) {
      message += " (Docker's data root is on the same disk)";
    } else if (auto root = FreeBytes(root_dir)) {
      message += ", " + GiB(*root) + " in Docker's data root " + root_dir;
      low = low || *root < minimum;
    }
  }
  if (low) {
    return Warn("disk", "low disk space: " + message,
                fmt::format("free at least {} (`docker system prune` removes stopped containers, "
                            "unused images and build cache)",
                            GiB(minimum)));
  }
  return Pass("disk", message);
}

// ---- the stack ----------------------------------------------------------------------------

namespace {

// Seven fields parted by tabs, one line per container. ParseInspect takes them by position, so any
// change of order or number has to be made there too.
constexpr const char* kInspectFormat =
    "{{.Id}}\t{{index .Config.Labels \"com.docker.compose.service\"}}\t"
    "{{index .Config.Labels \"com.docker.compose.oneoff\"}}\t{{.State.Status}}\t"
    "{{.RestartCount}}\t{{.State.ExitCode}}\t{{json .NetworkSettings.Ports}}";

// Text that is no number, or one too large for an int, counts as 0, so one odd field does not end
// the diagnosis with an exception.
int Number(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

// Empty fields are kept, since the caller goes by position: "a", two tabs and "b" give three
// fields, the middle one empty.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// {"8080/tcp":[{"HostIp":"0.0.0.0","HostPort":"8123"}],"9000/tcp":null}
std::vector<int> HostPorts(const std::string& json) {
  std::vector<int> ports;
  // With exceptions off, broken JSON comes back as a discarded value, which is not an object and
  // so gives no ports.
  Json object = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return ports;
  for (const auto& [_, bindings] : object.items()) {
    // A port that is exposed but not published has null in place of a list.
    if (!bindings.is_array()) continue;
    for (const auto& binding : bindings) {
      if (!binding.is_object() || !binding.contains("HostPort")) continue;
      const auto& port = binding["HostPort"];
      if (port.is_string()) ports.push_back(Number(port.get<std::string>()));
    }
  }
  return ports;
}

std::vector<Container> ParseInspect(const std::string& text) {
  std::vector<Container> containers;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    auto fields = SplitTabs(line);
    // Containers without a service label cannot be matched to a service of the compose file and
    // are left out, as are incomplete lines.
    if (fields.size() < 7 || fields[1].empty() || fields[1] == "<no value>") continue;
    if (fields[2] == "True") continue;  // "docker compose run": not a service of the stack
    containers.push_back({.id = fields[0],
                          .service = fields[1],
                          .state = fields[3],
                          .restarts = Number(fields[4]),
                          .exit_code = Number(fields[5]),
                          .host_ports = HostPorts(fields[6])});
  }
  return containers;
}

}  // namespace

// Lists the project's containers, inspects them in one call, looks for a restart loop and then
// compares the declared services with what runs. The facts are filled along the way, so the port
// and running-stack checks can use them even when the verdict here is a failure.
Check StackCheck(const routing::Deps& deps, const std::string& abs, const DoctorOptions& options,
                 StackFacts& facts) {
  // The -a brings in stopped containers too, which is what lets a service that exited be told from
  // a stack that was never started. The label filter uses the name Compose derives for this
  // folder.
  Ran ps = RunCaptured(
      deps.runner, routing::DockerCommand(deps.project_dir, {"ps", "-a", "-q", "--filter",
                                                             "label=com.docker.compose.project=" +
                                                                 config::ComposeProjectName(abs)}));
  if (!ps.status) {
    return Failure("stack", "the containers cannot be listed: " + ps.Reason(),
                   "check the Docker engine, then try again");
  }
  std::vector<std::string> args{"inspect", "--format", kInspectFormat};
  std::istringstream ids(ps.out);
  for (std::string id; ids >> id;) args.push_back(id);
  // Three words are fixed, so more than three means at least one container id; inspect without an
  // id would be an error.
  if (args.size() > 3) {
    Ran inspect = RunCaptured(deps.runner, routing::DockerCommand(deps.project_dir, args));
    // A container removed between the two calls fails the call but the others are listed.
    facts.containers = ParseInspect(inspect.out);
    // Both conditions are needed: a failed call that still described some containers is used as it
    // is.
    if (!inspect.status && facts.containers.empty()) {
      return Failure("stack", "the containers cannot be inspected: " + inspect.Reason(),
                     "check the Docker engine, then try again");
    }
  }
  // Set once both calls have given a usable answer, an empty list included; it stays false after
  // either failure above.
  facts.listed = true;
  if (facts.containers.empty()) {
    return Failure("stack", "the stack is not running (no containers)", kRunHint);
  }

  // A container its restart policy keeps starting again.
  for (const Container& c : facts.containers) {
    // The restart count catches a container that happens to be up between two crashes. With the
    // default limit of 5, a running container with 5 restarts is reported and one with 4 is not.
    if (c.state != "restarting" && c.restarts < options.restart_loop) continue;
    Ran logs = RunCaptured(deps.runner,
                           routing::DockerCommand(deps.project_dir, {"logs", "--tail", "5", c.id}));
    // "docker logs" keeps the container's two streams apart, and errors tend to be on stderr, so
    // stdout is the second choice.
    std::string last = LastLine(logs.err);
    if (last.empty()) last = LastLine(logs.out);
    std::string hint = "see `orvik logs " + c.service + "`";
    if (!last.empty()) hint = "its last log line: \"" + last + "\"; " + hint;
    return Failure("stack",
                   fmt::format("{} is restarting in a loop ({} restarts)", c.service, c.restarts),
                   hint);
  }

  auto declared = DeclaredServices(deps.project_dir);
  std::vector<std::string> expected;
  if (declared) {
    // The compose file is the better source, as it also names services that have no container at
    // all. If it cannot be read, the services of the containers found have to do.
    expected = *declared;
  } else {
    for (const Container& c : facts.containers) expected.push_back(c.service);
  }
  std::vector<std::string> down;
  int running = 0;
  for (const std::string& service : expected) {
    // Several containers of one service put its name into expected more than once; a service that
    // is down is still named once.
    if (std::ranges::find(down, service) != down.end()) continue;
    if (service == kOneShotService) {
      // The one-shot configurator is done once it exited with status 0.
      for (const Container& c : facts.containers) {
        // Only a failed exit counts against it. While it is still running, or when its container
        // is gone, it is neither down nor part of the running count.
        if (c.service == service && c.state == "exited" && c.exit_code != 0) {
          down.push_back(fmt::format("{} (exited with status {})", service, c.exit_code));
        }
      }
      continue;
    }
    if (facts.Running(service)) {
      ++running;
    } else {
      down.push_back(service);
    }
  }
  if (!down.empty()) {
    return Failure("stack", "not running: " + JoinWords(down, 8),
                   "run `orvik run` (see why with `orvik logs SERVICE`)");
  }
  return Pass("stack", fmt::format("{} services running", running));
}

// ---- the port -----------------------------------------------------------------------------

namespace {

// Whether something on this machine already listens on `port` (every address, IPv4).
bool PortTaken(int port) {
  // Finds out by trying to bind the port and letting go of it at once. If no socket can be made,
  // the port counts as not taken.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Without SO_REUSEADDR, leftover connections of a server that has just stopped could make the
  // port look taken. A live listener still makes the bind fail.
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // The wildcard address also collides with a program that listens on a single address, such as
  // the loopback.
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // Only EADDRINUSE means taken; a bind refused for another reason, such as missing rights, does
  // not. errno is read in this expression because close could overwrite it.
  bool taken =
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
  ::close(fd);
  return taken;
}

}  // namespace

Check PortCheck(int port, const StackFacts& stack, const RegistryFacts& registry) {
  // This has to come before the bind attempt: while the stack is up, its own frontend holds the
  // port and would be reported as another program.
  for (const Container& c : stack.containers) {
    if (c.service == "frontend" && c.state == "running" &&
        std::ranges::find(c.host_ports, port) != c.host_ports.end()) {
      return Pass("port", fmt::format("port {} is served by this project's frontend", port));
    }
  }
  const std::string others = JoinWords(registry.same_port);
  if (PortTaken(port)) {
    std::string message = fmt::format("port {} is in use by another program", port);
    if (!others.empty()) message += " (the project in " + others + " is registered on it)";
    return Failure("port", message,
                   "stop what holds it, or set another port in orvik-config.yaml and run "
                   "`orvik run`");
  }
  // Nothing listens now, but the other project would take the same port once it is started, so
  // this is a warning and not a failure.
  if (!others.empty()) {
    return Warn(
        "port",
        fmt::format("port {} is free, but the project in {} is registered on it too", port, others),
        "give one of the two projects another port (orvik-config.yaml, then `orvik run`)");
  }
  return Pass("port", fmt::format("port {} is free", port));
}

// ---- the database and the site ------------------------------------------------------------

Check DatabaseCheck(const routing::Deps& deps, const config::Config& cfg, routing::Route route) {
  // An empty password in the configuration stands for the default, so the default is what gets
  // tried.
  routing::PingResult ping = routing::RunPingCommand(
      deps.runner, deps.project_dir, config::PasswordOrDefault(cfg.db_root_password), route);
  // Looked at before the status, because a refused password needs another remedy than a server
  // that does not answer, and the general message would hide it.
  if (routing::PingDenied(ping.output)) {
    return Failure("database", "MariaDB refuses the configured root password",
                   "put the password the database volume was made with in orvik-config.yaml "
                   "(db_root_password), or run `orvik run` and accept recreating the database "
                   "volume (its data is lost)");
  }
  if (!ping.status) {
    std::string said = LastLine(ping.output);
    if (said.empty()) said = OneLine(ping.status.error().Text());
    return Failure("database", "MariaDB does not answer: " + said, "see `orvik logs mariadb`");
  }
  return Pass("database", "MariaDB accepts the configured root password");
}

// Judges two signs together, the site's site_config.json and the marker file in the project
// folder. A parsed configuration goes into facts for SchedulerCheck even if the marker is missing.
Check SiteCheck(const routing::Deps& deps, routing::Route route, SiteFacts& facts) {
  const std::string relative = std::string("sites/") + kSiteName + "/site_config.json";
  bool present = false;
  std::string data;
  // With a sites folder on this machine the file is read directly; otherwise "cat" fetches it by
  // the chosen route. Both ways tell a missing file, judged further below, from one that cannot be
  // read, which ends the check.
  if (config::HasLocalSitesDir(deps.project_dir)) {
    auto read = fs::ReadFile(fs::Join(deps.project_dir, relative));
    if (read) {
      present = true;
      data = std::move(*read);
    } else if (!read.error().IsNotExist()) {
      return Failure("site", "site_config.json cannot be read: " + OneLine(read.error().Text()),
                     "check the sites folder");
    }
  } else {
    Ran cat = RunCaptured(deps.runner,
                          routing::GenericCommand(route, deps.project_dir, {"cat", relative}));
    // cat exits with an error both for a missing file and for other trouble, so its message
    // decides: "No such file" leaves present false and goes on.
    if (cat.status) {
      present = true;
      data = std::move(cat.out);
    } else if (cat.err.find("No such file") == std::string::npos) {
      return Failure("site", "site_config.json cannot be read: " + cat.Reason(),
                     "see `orvik logs backend`");
    }
  }
  if (present) {
    // An empty or broken file parses to a discarded value, which is no object either, so it takes
    // the same failure.
    Json parsed = Json::parse(data, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
      return Failure("site", "the site's site_config.json is not a JSON object",
                     "restore the site from a backup (`orvik restore`)");
    }
    facts.site_config = std::move(parsed);
  }
  struct stat info {};
  const bool marked = ::stat(fs::Join(deps.project_dir, kSiteMarker).c_str(), &info) == 0;
  // The four combinations have their own verdicts: both signs pass, the marker alone fails, the
  // file alone warns, and neither means there is no site yet.
  if (marked && present)
    return Pass("site", std::string("the site \"") + kSiteName + "\" is set up");
  if (marked) {
    return Failure("site",
                   ".site-initialized says the site is set up, but it has no site_config.json",
                   "remove .site-initialized and run `orvik run` to create the site again");
  }
  if (present) {
    return Warn("site", "the site exists, but .site-initialized is missing",
                "`orvik run` would back the site up and create it again; if the site is "
                "complete, create the marker: `touch .site-initialized`");
  }
  return Failure("site", "the site is not set up", kRunHint);
}

namespace {

// Takes true, any number but 0, and any string but "", "0" and "false" as set. A missing key,
// null, a list or an object counts as not set.
bool Truthy(const Json& config, const char* key) {
  auto it = config.find(key);
  if (it == config.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const std::string value = it->get<std::string>();
    return !value.empty() && value != "0" && value != "false";
  }
  return false;
}

}  // namespace

Check SchedulerCheck(const Json& site_config) {
  // The pause is looked at first, so with both keys set the report names the pause, and the
  // disabled state shows up once that is lifted.
  if (Truthy(site_config, "pause_scheduler")) {
    return Warn("scheduler", "the scheduler is paused (pause_scheduler in site_config.json)",
                std::string("run `orvik exec -- bench --site ") + kSiteName + " scheduler resume`");
  }
  if (Truthy(site_config, "scheduler_disabled")) {
    return Warn("scheduler", "the scheduler is disabled (scheduler_disabled in site_config.json)",
                std::string("run `orvik exec -- bench --site ") + kSiteName + " enable-scheduler`");
  }
  return Pass("scheduler", "the scheduler is neither paused nor disabled in site_config.json");
}

// ---- HTTP through the frontend --------------------------------------------------------------

namespace {

// The name nginx and the framework take the site by: the configured host without scheme, port
// or path; the site's own name without one.
std::string HostHeader(const std::string& host_name) {
  std::string_view host = host_name;
  if (host.starts_with("http://")) host.remove_prefix(7);
  if (host.starts_with("https://")) host.remove_prefix(8);
  host = host.substr(0, host.find_first_of(":/"));
  return host.empty() ? kSiteName : std::string(host);
}

// Goes to the loopback address whatever host is configured, so a failing name lookup cannot blur
// the verdict; the Host header is what selects the site.
Result<http::Response> Request(const routing::Deps& deps, const config::Config& cfg,
                               const std::string& path, long timeout_ms) {
  http::Options options{.headers = {"Host: " + HostHeader(cfg.host_name)},
                        .timeout_ms = timeout_ms,
                        .connect_timeout_ms = std::min(timeout_ms, 2000L),
                        .max_redirects = 0,
                        .max_body_bytes = 1 << 16,
                        .status_only = true,
                        .user_agent = config::settings::UserAgent()};
  // The body is thrown away piece by piece; the callers judge the status alone.
  return deps.http.Get(fmt::format("http://127.0.0.1:{}{}", cfg.port, path), options,
                       [](std::string_view) { return Ok(); });
}

}  // namespace

Check PingCheck(const routing::Deps& deps, const config::Config& cfg, long timeout_ms) {
  auto answer = Request(deps, cfg, "/api/method/ping", timeout_ms);
  if (!answer) {
    return Failure("http", "/api/method/ping gets no answer: " + OneLine(answer.error().Text()),
                   "see `orvik logs frontend backend`");
  }
  // Nothing but 200 passes, so a redirect or a "not found" for an unknown site is a failure too,
  // although something did answer.
  if (answer->status_code != 200) {
    return Failure("http", "/api/method/ping answers " + answer->status_text,
                   "see `orvik logs frontend backend`");
  }
  return Pass("http", "/api/method/ping answers " + answer->status_text);
}

Check SocketCheck(const routing::Deps& deps, const config::Config& cfg, long timeout_ms) {
  auto answer = Request(deps, cfg, "/socket.io/?EIO=4&transport=polling", timeout_ms);
  if (!answer) {
    return Failure("socketio", "/socket.io/ gets no answer: " + OneLine(answer.error().Text()),
                   "see `orvik logs frontend websocket`");
  }
  // Milder than the ping: the question is whether the socket service is reached. A 400 for this
  // bare request still passes, while a 502 from a frontend without its backend fails.
  if (answer->status_code >= 500) {
    return Failure("socketio", "/socket.io/ answers " + answer->status_text,
                   "see `orvik logs frontend websocket`");
  }
  return Pass("socketio", "/socket.io/ answers " + answer->status_text);
}

Check GitHubCheck(const DoctorOptions& options) {
  // The switch is tested before the callback, so without --online nothing goes out to the
  // internet, whether or not a token is stored.
  if (!options.online) return Skip("github", "only with --online");
  if (!options.check_github_token) return Skip("github", "no stored GitHub token");
  // Diagnose runs this check on a thread of its own, so the callback must not rely on being called
  // from the main thread.
  Status accepted = options.check_github_token();
  if (!accepted) {
    return Failure("github",
                   "the stored GitHub token is refused: " + OneLine(accepted.error().Text()),
                   "store a new one with `orvik github login --token <token>`");
  }
  return Pass("github", "the stored GitHub token is accepted");
}

}  // namespace orvik::site::doctor_checks

/*
 * Lists, renames and aliases site folders and finds their newest backup, on the host when the
 * project has a sites folder of its own and through the backend container otherwise. Listing,
 * backup search and renaming test for that folder first, then let simulation mode answer without a
 * container, and only then go through RunInBackend. The alias functions work on the host in
 * simulation mode too. Host lookups share ReadDir; container lookups parse what a short Python
 * script prints. No state is kept between calls.
 */
#include "migrate/sites.h"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/fs.h"
#include "platform/text.h"
#include "routing/docker.h"
#include "routing/routing.h"

namespace orvik::migrate {
namespace {

// The glob in kNewestBackupScript ends the same way; change both together, or host and container
// would look for different files.
constexpr std::string_view kBackupSuffix = "-database.sql.gz";

constexpr const char* kListScript =
    "import os; print(','.join([f for f in os.listdir('sites') "
    "if os.path.isdir(os.path.join('sites', f))]))";
// The site name travels as an argument, never inside the code, and is escaped for glob: a folder
// name is whatever someone put into the sites volume.
constexpr const char* kNewestBackupScript =
    "import os, glob, sys; backups = glob.glob(os.path.join('sites', glob.escape(sys.argv[1]), "
    "'private', 'backups', '*-database.sql.gz')); "
    "sys.stdout.write(max(backups, key=os.path.getmtime) if backups else '')";
// The "and" chain stops at the first false test: readlink, which raises on anything but a link, is
// reached only for links, and a real site folder of that name stays untouched.
constexpr const char* kRemoveAliasScript =
    "import os, sys; p = os.path.join('sites', sys.argv[1]); "
    "os.path.islink(p) and os.readlink(p) == 'frontend' and os.remove(p)";

struct Entry {
  std::string name;
  bool is_dir = false;
};

// The entries of a folder in name order; links count as what they are, not as their targets.
Result<std::vector<Entry>> ReadDir(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return Fail(PathError("open", path, errno));
  std::vector<Entry> entries;
  errno = 0;
  while (const dirent* item = ::readdir(folder)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    bool is_dir = item->d_type == DT_DIR;
    // Some filesystems do not fill in d_type. lstat then decides, and since it does not follow
    // links, a link to a folder still counts as no directory.
    if (item->d_type == DT_UNKNOWN) {
      struct stat st {};
      is_dir = ::lstat(fs::Join(path, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::move(name), is_dir});
  }
  // Saved before closedir, which may overwrite errno.
  int code = errno;
  ::closedir(folder);
  if (code != 0) return Fail(PathError("readdirent", path, code));
  // readdir promises no order. Sorting makes the listing repeatable and lets FindLatestLocalBackup
  // settle equal times by name.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// A name the listing may print that is not a folder of "sites" ("..", a path) is dropped, so
// that it can never lead a rename or a link outside that folder.
bool UsableSiteName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The status is that of the last run tried, so a failed exec followed by a working fallback counts
// as success. The combined text stays empty when the exec itself succeeded.
struct ContainerRun {
  Status status;
  std::string out;       // standard output of the run that answered
  std::string combined;  // both streams of the last run, for error messages
};

Command Captured(Command command) {
  command.out = Stream::kCapture;
  command.err = Stream::kCapture;
  return command;
}

// `program` in the running backend container; when that fails (the stack is down), in a one-off
// container that reaches the same volumes.
ContainerRun RunInBackend(ProcessRunner& runner, const std::string& dir, const std::string& program,
                          const std::vector<std::string>& args) {
  std::vector<std::string> exec{program};
  exec.insert(exec.end(), args.begin(), args.end());
  Outcome outcome;
  // Any failure of the exec leads to the second run, not only a stopped stack, so the program may
  // be started twice and must tolerate that.
  if (runner.Run(Captured(routing::BackendExec(dir, exec)), &outcome)) {
    return {Ok(), outcome.out, ""};
  }
  // The entrypoint option takes only the program; its arguments follow the service name, as in
  // "run --rm -T --entrypoint python <service> -c <script>". With -T there is no pseudo-terminal,
  // which would merge both streams and change line ends.
  std::vector<std::string> run{"run", "--rm", "-T", "--entrypoint", program};
  run.push_back(routing::kBackendService);
  run.insert(run.end(), args.begin(), args.end());
  // Cleared so that output of the failed exec cannot mix with that of the fallback.
  outcome = Outcome{};
  Status status = runner.Run(Captured(routing::ComposeCommand(dir, run)), &outcome);
  return {status, outcome.out, outcome.out + outcome.err};
}

// Call it only for a failed run, because it reads the status's error. The cause stays wrapped
// beneath the new text.
Error ContainerError(std::string_view what, const ContainerRun& run) {
  const Error& cause = run.status.error();
  std::string output = text::TrimSpace(run.combined);
  return Error::Wrapped(fmt::format("{}: {} (output: {})", what, cause.Text(), output), cause);
}

// For example, "assets, frontend\n" gives "assets" and "frontend", and "a,,.." gives only "a",
// since UsableSiteName drops the empty name and "..".
std::vector<std::string> SplitSiteList(const std::string& output) {
  std::vector<std::string> names;
  std::string list = text::TrimSpace(output);
  if (list.empty()) return names;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    // For the last name comma is npos, so the length is far too large and substr cuts it at the
    // end of the list.
    std::string name = text::TrimSpace(std::string_view(list).substr(start, comma - start));
    if (UsableSiteName(name)) names.push_back(std::move(name));
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// Strictly newer: nanoseconds decide within the same second, and equal times give false, so the
// backup found first is kept.
bool Newer(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

Result<std::string> FindLatestLocalBackup(const std::string& dir, const std::string& site) {
  std::string relative = fs::Join(fs::Join(fs::Join("sites", site), "private"), "backups");
  std::string folder = fs::Join(dir, relative);
  auto entries = ReadDir(folder);
  if (!entries) return Fail(entries.error());
  std::optional<std::string> newest;
  struct stat newest_stat {};
  for (const auto& entry : *entries) {
    if (entry.is_dir || !entry.name.ends_with(kBackupSuffix)) continue;
    struct stat st {};
    // A file that vanished after the listing is passed over instead of failing the search.
    if (::lstat(fs::Join(folder, entry.name).c_str(), &st) != 0) continue;
    if (newest && !Newer(st, newest_stat)) continue;
    newest = entry.name;
    newest_stat = st;
  }
  if (!newest) return Fail("no database backup found");
  return fs::Join(relative, *newest);
}

}  // namespace

Result<std::vector<std::string>> ListSitesDirs(ProcessRunner& runner, const std::string& dir,
                                               routing::Route route) {
  if (HasLocalSitesDir(dir)) {
    auto entries = ReadDir(fs::Join(dir, "sites"));
    if (!entries) return Fail(entries.error());
    std::vector<std::string> names;
    // An "assets" folder is returned like any other directory; the caller has to tell it apart.
    for (const auto& entry : *entries) {
      if (entry.is_dir) names.push_back(entry.name);
    }
    return names;
  }
  if (route == routing::Route::kSimulation) return std::vector<std::string>{};
  ContainerRun run = RunInBackend(runner, dir, "python", {"-c", kListScript});
  if (!run.status) return Fail(ContainerError("failed to list sites in container", run));
  return SplitSiteList(run.out);
}

Result<std::string> FindLatestBackup(ProcessRunner& runner, const std::string& dir,
                                     routing::Route route, const std::string& site) {
  if (HasLocalSitesDir(dir)) return FindLatestLocalBackup(dir, site);
  if (route == routing::Route::kSimulation)
    return "sites/" + site + "/private/backups/mock-database.sql.gz";
  ContainerRun run = RunInBackend(runner, dir, "python", {"-c", kNewestBackupScript, site});
  if (!run.status) return Fail(ContainerError("failed to find backup in container", run));
  std::string path = text::TrimSpace(run.out);
  // The script prints nothing and still succeeds when no file matches, so empty output is the only
  // sign of a missing backup.
  if (path.empty()) return Fail("no database backup found in container");
  return path;
}

Status RenameSiteDir(ProcessRunner& runner, const std::string& dir, routing::Route route,
                     const std::string& from, const std::string& to) {
  if (HasLocalSitesDir(dir)) {
    std::string sites = fs::Join(dir, "sites");
    std::string old_path = fs::Join(sites, from);
    std::string new_path = fs::Join(sites, to);
    // rename replaces an existing target only if it is an empty directory. An alias link there
    // makes it fail, so RemoveAliasLink has to run before a site is renamed back.
    if (::rename(old_path.c_str(), new_path.c_str()) != 0) {
      Error os = Error::FromErrno(errno);
      return Fail(
          Error::Wrapped(fmt::format("rename {} {}: {}", old_path, new_path, os.Text()), os));
    }
    return Ok();
  }
  if (route == routing::Route::kSimulation) return Ok();
  ContainerRun run = RunInBackend(runner, dir, "mv", {"sites/" + from, "sites/" + to});
  if (!run.status) return Fail(ContainerError("failed to rename site in container", run));
  return Ok();
}

void CreateAliasLink(ProcessRunner& runner, const std::string& dir, routing::Route route,
                     const std::string& site) {
  if (route == routing::Route::kSimulation || HasLocalSitesDir(dir)) {
    // The link's target is relative and resolves inside the sites folder itself, so it holds
    // wherever that folder is mounted. symlink leaves an existing entry alone and fails.
    std::string link = fs::Join(fs::Join(dir, "sites"), site);
    (void)::symlink(kSiteName, link.c_str());
    return;
  }
  Command ln = routing::GenericCommand(route, dir, {"ln", "-s", "-f", kSiteName, "sites/" + site});
  (void)runner.Run(ln);
}

void RemoveAliasLink(ProcessRunner& runner, const std::string& dir, routing::Route route,
                     const std::string& site) {
  if (route == routing::Route::kSimulation || HasLocalSitesDir(dir)) {
    std::string link = fs::Join(fs::Join(dir, "sites"), site);
    struct stat st {};
    // lstat looks at the link itself; stat would describe the folder it leads to and the link
    // would never be recognised.
    if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
    char target[256];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    // readlink adds no terminating null, so the comparison uses the returned length. A target cut
    // off at 256 bytes cannot equal the short site name.
    if (n < 0 || std::string_view(target, static_cast<size_t>(n)) != kSiteName) return;
    (void)::unlink(link.c_str());
    return;
  }
  (void)RunInBackend(runner, dir, "python", {"-c", kRemoveAliasScript, site});
}

}  // namespace orvik::migrate

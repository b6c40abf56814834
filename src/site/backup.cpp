#include "site/backup.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/interrupt.h"
#include "platform/time.h"
#include "routing/attach.h"
#include "routing/docker.h"
#include "routing/routing.h"
#include "site/paths.h"

namespace orvik::site {
namespace {

using routing::Attach;
using routing::RunAttached;

// The copy is a database dump: for the owner only.
constexpr mode_t kTempMode = 0600;
constexpr std::string_view kTempSuffix = ".sql.gz";

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the close error, which is where some file systems report a failed
  // write.
  int Close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

Error ReadError(Error cause) { return cause.Wrap("failed to read backup file"); }
Error WriteError(Error cause) { return cause.Wrap("failed to write temporary backup file"); }

// Backups reach gigabytes: the kernel copies them in place where it can, and memory stays flat.
Status CopyStream(int from, const std::string& src, int to, const std::string& dst) {
  fs::CopyFailure failure = fs::CopyFd(from, to);
  switch (failure.side) {
    case fs::CopySide::kNone:
      return Ok();
    case fs::CopySide::kCopyRead:
      return Fail(ReadError(PathError("read", src, failure.code)));
    case fs::CopySide::kCopyWrite:
      return Fail(WriteError(PathError("write", dst, failure.code)));
  }
  return Ok();
}

// "temp_restore_<unix seconds>_": the time tells a leftover's age; the random letters that
// follow keep anyone from placing a link at the name beforehand.
std::string TempPrefix(Clock& clock) {
  return fmt::format("temp_restore_{}_", clock.Now().unix_seconds);
}

// Copies `src` into a new file of its own in `dir` (created exclusively, never through a link)
// and returns that file's path; nothing is left behind when the copy fails.
Result<std::string> CopyToTemp(const std::string& src, const std::string& dir,
                               const std::string& prefix, std::ostream& log) {
  Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return Fail(ReadError(PathError("open", src, errno)));
  auto created = fs::CreateUnique(dir, prefix, kTempSuffix, kTempMode);
  if (!created) return Fail(WriteError(created.error()));
  const std::string dst = created->path;
  log << fmt::format("Copying backup file to temporary location in sites folder: {}...\n", dst);
  Fd out(created->fd);
  // Owner-only, so the owner must be the one who reads it: bench in the container, which runs as
  // the owner of the sites folder. Only root can hand the copy over; anyone else owns it already.
  struct stat sites {};
  if (::geteuid() == 0 && ::stat(dir.c_str(), &sites) == 0) {
    (void)::fchown(out.get(), sites.st_uid, sites.st_gid);
  }
  Status copied = CopyStream(in.get(), src, out.get(), dst);
  if (copied && out.Close() != 0) copied = Fail(WriteError(PathError("close", dst, errno)));
  if (!copied) {
    ::unlink(dst.c_str());
    return Fail(copied.error());
  }
  return dst;
}

// Reads one byte, so that an unreadable file or a folder is reported as such before docker is
// asked to copy it.
Status CheckReadable(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(ReadError(PathError("open", path, errno)));
  char byte;
  ssize_t n;
  do {
    n = ::read(fd.get(), &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(ReadError(PathError("read", path, errno)));
  return Ok();
}

// Where bench finds the backup, and how the temporary copy (if any) goes away.
struct Staged {
  std::string container_path;
  std::function<void()> remove;
};

Result<Staged> StageInHostSites(const std::string& backup, const std::string& sites_dir,
                                const std::string& prefix, std::ostream& out) {
  auto temp = CopyToTemp(backup, sites_dir, prefix, out);
  if (!temp) return Fail(temp.error());
  // Also removed when the command ends interrupted (a signal while bench restores).
  int cleanup = interrupt::AddCleanup([path = *temp] { ::unlink(path.c_str()); });
  return Staged{std::string(kContainerSitesDir) + "/" + fs::Base(*temp), [path = *temp, cleanup] {
                  ::unlink(path.c_str());
                  interrupt::RemoveCleanup(cleanup);
                }};
}

// Without a local sites folder the container's sites folder is a named volume: the copy is
// put there by docker and removed there again.
Result<Staged> StageInContainer(const std::string& project_dir, const std::string& backup,
                                const std::string& name, ProcessRunner& runner, std::ostream& out) {
  std::string container_path = std::string(kContainerSitesDir) + "/" + name;
  std::string target = "backend:" + container_path;
  out << fmt::format("Copying backup file to temporary location in sites folder: {}...\n", target);
  ORVIK_TRY(CheckReadable(backup));
  Command remove = routing::BackendExec(project_dir, {"rm", "-f", container_path});
  Status copied = RunAttached(runner, routing::ComposeCommand(project_dir, {"cp", backup, target}),
                              Attach::kOutput, out);
  if (!copied) {
    // A copy cut short may have left part of the file behind.
    (void)RunAttached(runner, remove, Attach::kQuiet, out);
    return Fail(WriteError(copied.error()));
  }
  // Docker gives what it copies in to root, with the host file's mode: bench, which runs as the
  // image's user, could not read an owner-only dump. It becomes that user's, owner-only (it is a
  // database dump).
  const routing::ExecTarget as_root{.user = "root"};
  (void)RunAttached(
      runner,
      routing::ComposeExec(project_dir, as_root, {"chown", "frappe:frappe", container_path}),
      Attach::kQuiet, out);
  (void)RunAttached(runner,
                    routing::ComposeExec(project_dir, as_root, {"chmod", "600", container_path}),
                    Attach::kQuiet, out);
  return Staged{container_path, [&runner, &out, remove] {
                  (void)RunAttached(runner, remove, Attach::kQuiet, out);
                }};
}

Result<Staged> Stage(const routing::Deps& deps, const std::string& backup) {
  const std::string& project_dir = deps.project_dir;
  std::ostream& out = deps.console.Out();
  auto sites = fs::Abs(fs::Join(project_dir, "sites"));
  if (!sites) return Fail(sites.error());
  std::string prefix = *sites + "/";
  if (backup.size() > prefix.size() && backup.starts_with(prefix)) {
    // Already next to the site (bench's own backups are): no copy.
    return Staged{std::string(kContainerSitesDir) + "/" + backup.substr(prefix.size()), {}};
  }
  const std::string temp_prefix = TempPrefix(deps.clock);
  if (fs::IsDir(*sites)) return StageInHostSites(backup, *sites, temp_prefix, out);
  return StageInContainer(project_dir, backup, fs::RandomName(temp_prefix, kTempSuffix),
                          deps.runner, out);
}

// bench backup on the route of the run modes, with the console attached.
Status RunBenchBackup(const routing::Deps& deps) {
  std::ostream& out = deps.console.Out();
  out << fmt::format("Creating backup for site '{}'...\n", kSiteName);
  Command bench =
      routing::BenchCommand(routing::RouteFor(deps.modes), routing::Terminal::kAllocated,
                            deps.project_dir, {"--site", kSiteName, "backup"});
  ORVIK_TRY_WRAP(RunAttached(deps.runner, bench, Attach::kInteractive, out), "backup failed");
  return Ok();
}

// The backup folder as the route sees it: inside the container from the bench folder, on this
// machine from the project folder (where bench runs).
std::string BackupsDirOn(routing::Route route) {
  if (route == routing::Route::kContainer) return fmt::format("{}/{}", kBenchDir, kBackupsDir);
  return kBackupsDir;
}

}  // namespace

std::vector<std::string> NewestBackupFiles(const std::string& listing) {
  std::vector<std::string> names;
  std::string stamp;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string name = listing.substr(start, end - start);
    start = end + 1;
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (name.empty()) continue;
    if (names.empty()) {
      size_t dash = name.find('-');
      if (dash != std::string::npos && dash > 0) stamp = name.substr(0, dash + 1);
      names.push_back(name);
      if (stamp.empty()) break;
    } else if (name.starts_with(stamp)) {
      names.push_back(name);
    }
  }
  return names;
}

Status BackupBeforeChange(const routing::Deps& deps) {
  ORVIK_TRY(RunBenchBackup(deps));
  const routing::Route route = routing::RouteFor(deps.modes);
  const std::string dir = BackupsDirOn(route);
  Command list = routing::GenericCommand(route, deps.project_dir, {"ls", "-1t", dir});
  list.out = Stream::kCapture;
  list.err = Stream::kCapture;
  Outcome outcome;
  Status listed = deps.runner.Run(list, &outcome);
  std::vector<std::string> files = NewestBackupFiles(outcome.out);
  if (!listed || files.empty()) {
    std::string cause = listed ? "no files" : listed.error().Text();
    deps.console.Err() << fmt::format(
        "Warning: the backup was created, but the files of {} could not be listed: {}\n", dir,
        cause);
    return Ok();
  }
  std::string paths;
  for (const auto& file : files) {
    if (!paths.empty()) paths += ' ';
    paths += dir + "/" + file;
  }
  deps.console.Out() << "Backup of the current site: " << paths << "\n";
  return Ok();
}

Status Backup(const routing::Deps& deps) {
  ORVIK_TRY_WRAP(config::LoadConfig(deps.project_dir), "no configuration found");
  ORVIK_TRY(RunBenchBackup(deps));
  deps.console.Out()
      << "Backup created successfully. You can find the files inside the sites/ directory.\n";
  return Ok();
}

Status Restore(const routing::Deps& deps, const std::string& backup_path,
               BackupFirst backup_first) {
  ORVIK_TRY_WRAP(config::LoadConfig(deps.project_dir), "no configuration found");
  std::ostream& out = deps.console.Out();
  auto backup = fs::Abs(backup_path);
  if (!backup) return Fail(backup.error());
  struct stat info {};
  if (::stat(backup->c_str(), &info) != 0 && errno == ENOENT) {
    return Fail("backup file does not exist: " + backup_path);
  }
  if (backup_first == BackupFirst::kYes) {
    // A file that is to be copied must be readable before the backup is worth taking; a file
    // beside the site is read by bench in the container, which may be the only one allowed to.
    auto sites = fs::Abs(fs::Join(deps.project_dir, "sites"));
    if (!sites) return Fail(sites.error());
    if (!backup->starts_with(*sites + "/")) ORVIK_TRY(CheckReadable(*backup));
    ORVIK_TRY(BackupBeforeChange(deps));
  }
  auto staged = Stage(deps, *backup);
  if (!staged) return Fail(staged.error());
  out << fmt::format("Restoring site '{}' from backup '{}'...\n", kSiteName,
                     staged->container_path);
  Command bench = routing::BenchCommand(routing::RouteFor(deps.modes),
                                        routing::Terminal::kAllocated, deps.project_dir,
                                        {"--site", kSiteName, "restore", staged->container_path});
  Status restored = RunAttached(deps.runner, bench, Attach::kInteractive, out);
  if (staged->remove) staged->remove();
  ORVIK_TRY_WRAP(restored, "restore command failed");
  out << "Site restored successfully.\n";
  return Ok();
}

}  // namespace orvik::site

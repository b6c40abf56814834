/*
 * Brings a project of version 1.1, whose site folder has a name of its own, to the 1.2 layout,
 * where the site is called "frontend". The entry function checks the source version, loads the
 * configuration, repairs the host name and lists the site folders, and from that list chooses one
 * of two paths. A project that already has "frontend" is only migrated and aligned; otherwise the
 * old site is backed up, renamed, linked under its old name and migrated, and a failed database
 * migration triggers the undo steps. In a dry run the migration object prints its steps instead of
 * running them.
 */
#include "migrate/migrate.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "compose/build_context.h"
#include "migrate/sites.h"
#include "routing/attach.h"
#include "routing/docker.h"
#include "routing/routing.h"
#include "store/project_files.h"

namespace orvik::migrate {
namespace {

using routing::Attach;

// Compared as exact text, so "1.1.0" is refused too.
constexpr const char* kSourceVersion = "1.1";

// The last element of a backup path written with either separator: the container and the host
// may not agree on it.
std::string BackupFileName(const std::string& path) {
  // Searches for the last of either character: "sites/shop/private/backups/a.sql.gz" gives
  // "a.sql.gz", and a path without a separator is returned whole.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One migration run. It keeps references to the project folder, configuration, runner and output
// stream, so it must not outlive the Deps and Config it was built from. The route is worked out
// once, so all bench calls and site folder operations of a run go the same way.
class Migration {
 public:
  Migration(const routing::Deps& deps, config::Config& cfg)
      : dir_(deps.project_dir),
        cfg_(cfg),
        runner_(deps.runner),
        out_(deps.console.Out()),
        dry_run_(deps.modes.dry_run),
        route_(routing::RouteFor(deps.modes)) {}

  Status AlignMigratedProject();
  Status MigrateOldSite(const std::string& old_site);

 private:
  // A bench call in the project: kOutput lets the child write to the console, kQuiet drops its
  // output.
  Status Bench(const std::vector<std::string>& args, Attach mode);
  Result<std::optional<std::string>> Backup(const std::string& old_site);
  Status RefreshResources();
  void PointToFrontend(const std::string& old_site);
  Status MigrateDatabase(const std::string& old_site, const std::optional<std::string>& backup);
  void Revert(const std::string& old_site, const std::optional<std::string>& backup);
  void Restart();
  void DryRun(std::string_view line) { out_ << "[Dry-Run] " << line << "\n"; }

  const std::string& dir_;
  config::Config& cfg_;
  ProcessRunner& runner_;
  std::ostream& out_;
  const bool dry_run_;
  const routing::Route route_;
};

// The single way to bench in this class, which keeps route, folder and the lack of a terminal the
// same for each call. Callers that cast the result to void have chosen to go on after a failure.
Status Migration::Bench(const std::vector<std::string>& args, Attach mode) {
  return routing::RunAttached(
      runner_, routing::BenchCommand(route_, routing::Terminal::kNone, dir_, args), mode, out_);
}

// For a project that already has "frontend": no backup, rename or alias. A failed bench migrate
// returns before the Docker resources are rewritten.
Status Migration::AlignMigratedProject() {
  out_ << "Site 'frontend' already exists. Performing standard bench migration and environment "
          "alignment...\n";
  if (dry_run_) {
    DryRun("bench --site frontend migrate");
  } else {
    ORVIK_TRY_WRAP(Bench({"--site", kSiteName, "migrate"}, Attach::kOutput),
                   "bench migrate failed");
  }
  out_ << "Updating Docker resources and templates to version 1.2...\n";
  if (dry_run_) {
    DryRun("Write Docker resources and update compose.yml");
    DryRun("bench --site frontend clear-cache");
    DryRun("docker compose up -d --force-recreate backend frontend");
  } else {
    ORVIK_TRY(RefreshResources());
    // Comes after RefreshResources, because the containers are to be re-created from the updated
    // compose.yml.
    Restart();
  }
  out_ << "✓ Migration completed successfully.\n";
  return Ok();
}

// The order matters. The backup comes first, so its failure ends the run before the steps that
// alter the project. The folder must be renamed before PointToFrontend, which addresses the site
// as "frontend" and puts a link where the old folder was. The database is migrated after that,
// under the new name.
Status Migration::MigrateOldSite(const std::string& old_site) {
  out_ << fmt::format("Detected old site: '{}'\n", old_site);
  auto backup = Backup(old_site);
  if (!backup) return Fail(backup.error());
  out_ << "Updating Docker resources and templates to version 1.2...\n";
  if (dry_run_) {
    DryRun("Write Docker resources and update compose.yml");
  } else {
    ORVIK_TRY(RefreshResources());
  }
  out_ << fmt::format("Renaming site directory '{}' to 'frontend'...\n", old_site);
  if (dry_run_) {
    DryRun(fmt::format("rename sites/{} to sites/frontend", old_site));
  } else {
    ORVIK_TRY_WRAP(RenameSiteDir(runner_, dir_, route_, old_site, kSiteName),
                   "failed to rename site directory");
  }
  PointToFrontend(old_site);
  // The inner optional is empty only in a dry run, where MigrateDatabase returns before it could
  // need a backup.
  ORVIK_TRY(MigrateDatabase(old_site, *backup));
  if (dry_run_) {
    DryRun("bench --site frontend clear-cache");
    DryRun("docker compose up -d --force-recreate backend frontend");
  } else {
    Restart();
  }
  out_ << "✓ Migration to version 1.2 completed successfully.\n";
  return Ok();
}

// The path of the new backup; none in a dry run, which makes no backup.
Result<std::optional<std::string>> Migration::Backup(const std::string& old_site) {
  if (dry_run_) {
    DryRun(fmt::format("bench --site {} backup", old_site));
    return std::nullopt;
  }
  out_ << "Backing up old site database...\n";
  ORVIK_TRY_WRAP(Bench({"--site", old_site, "backup"}, Attach::kOutput), "database backup failed");
  auto path = FindLatestBackup(runner_, dir_, route_, old_site);
  // Without a known backup file there would be nothing to restore after a failed migration, so the
  // run ends here. The search follows the bench backup so that the newest file is the one just
  // made.
  if (!path) return Fail(path.error().Wrap("failed to find latest database backup file"));
  out_ << fmt::format("✓ Database backed up to: {}\n", *path);
  return std::optional<std::string>(*path);
}

// Both parts must succeed before anything is renamed or restarted. The saved configuration already
// carries the host name that MigrateFrom had checked or repaired.
Status Migration::RefreshResources() {
  ORVIK_TRY_WRAP(compose::WriteEmbeddedDir(dir_), "failed to update Docker resources");
  ORVIK_TRY_WRAP(store::SaveConfig(dir_, cfg_), "failed to save config and update compose.yml");
  return Ok();
}

// Makes "frontend" the default site with the configured host name, and keeps the old name
// reaching it. None of these is worth failing the migration for.
void Migration::PointToFrontend(const std::string& old_site) {
  if (dry_run_) {
    DryRun("bench set-config -g default_site frontend");
    DryRun(fmt::format("bench --site frontend set-config host_name {}", cfg_.host_name));
    DryRun(fmt::format("ln -s -f frontend sites/{}", old_site));
    return;
  }
  (void)Bench({"set-config", "-g", "default_site", kSiteName}, Attach::kQuiet);
  (void)Bench({"--site", kSiteName, "set-config", "host_name", cfg_.host_name}, Attach::kQuiet);
  out_ << fmt::format("Creating site name symlink for domain alias: {} -> frontend...\n", old_site);
  // Pushes the message out before the link step begins, so it does not appear late.
  out_.flush();
  CreateAliasLink(runner_, dir_, route_, old_site);
}

Status Migration::MigrateDatabase(const std::string& old_site,
                                  const std::optional<std::string>& backup) {
  out_ << "Running database migrations on 'frontend'...\n";
  if (dry_run_) {
    DryRun("bench --site frontend migrate");
    return Ok();
  }
  // The one step whose failure is undone. The error is printed first, then Revert runs, and the
  // caller gets the migration's own error with a prefix, whatever became of the undo steps.
  Status migrated = Bench({"--site", kSiteName, "migrate"}, Attach::kOutput);
  if (migrated) return Ok();
  out_ << fmt::format("Migration failed: {}. Reverting changes...\n", migrated.error().Text());
  Revert(old_site, backup);
  return Fail(migrated.error().Wrap("migration failed, site reverted to original state"));
}

// Best effort all the way: the migration's own error is what the user needs to see.
void Migration::Revert(const std::string& old_site, const std::optional<std::string>& backup) {
  // The restore goes first, while the site still answers to "frontend"; the folder gets its old
  // name back last.
  if (backup) {
    // The backup was made under the old site's folder, which has since been renamed, so only its
    // file name still holds. A backup found as "sites/shop/private/backups/a.sql.gz" is now
    // "sites/frontend/private/backups/a.sql.gz".
    std::string restore_path = "sites/frontend/private/backups/" + BackupFileName(*backup);
    out_ << fmt::format("Restoring database backup from path {}...\n", restore_path);
    (void)Bench({"--site", kSiteName, "restore", restore_path, "--force"}, Attach::kOutput);
  }
  (void)Bench({"set-config", "-g", "default_site", old_site}, Attach::kQuiet);
  // The alias made above holds the old name; the folder cannot take it back while it stands.
  RemoveAliasLink(runner_, dir_, route_, old_site);
  (void)RenameSiteDir(runner_, dir_, route_, kSiteName, old_site);
}

void Migration::Restart() {
  out_ << "Clearing site cache...\n";
  (void)Bench({"--site", kSiteName, "clear-cache"}, Attach::kQuiet);
  out_ << "Re-creating and starting containers to apply changes...\n";
  // "frontend" names both the site and a compose service; here kSiteName stands for the service.
  // Only this one and the backend are named for re-creation.
  Command up = routing::ComposeCommand(
      dir_, {"up", "-d", "--force-recreate", routing::kBackendService, kSiteName});
  (void)routing::RunAttached(runner_, std::move(up), Attach::kOutput, out_);
}

}  // namespace

// Checks the version before reading anything, so an unsupported one is refused without touching
// the project.
Status MigrateFrom(const routing::Deps& deps, const std::string& source_version) {
  const std::string& dir = deps.project_dir;
  if (source_version != kSourceVersion) {
    return Fail(fmt::format("unsupported migration source version: {} (only '1.1' is supported)",
                            source_version));
  }
  auto cfg = config::LoadConfig(dir);
  if (!cfg) return Fail(cfg.error().Wrap("no configuration found in the current directory"));
  // Must come before the Migration is built and used: the host name settled here is what
  // RefreshResources saves and PointToFrontend writes into the site.
  ORVIK_TRY(RepairHostName(dir, *cfg, deps.console));
  auto sites = ListSitesDirs(deps.runner, dir, routing::RouteFor(deps.modes));
  if (!sites) return Fail(sites.error());
  Migration migration(deps, *cfg);
  // Tested before the search for an old site, so "frontend" wins whatever else is listed:
  // "assets", "frontend", "shop" leads to the alignment, while "assets", "shop" leads to
  // MigrateOldSite with "shop".
  if (std::find(sites->begin(), sites->end(), kSiteName) != sites->end()) {
    return migration.AlignMigratedProject();
  }
  // Takes the first match in list order; the assets folder lies beside the sites but is not one.
  auto old_site = std::find_if(sites->begin(), sites->end(), [](const std::string& name) {
    return name != kAssetsName && name != kSiteName;
  });
  // A project without any site folder is a success, not an error.
  if (old_site == sites->end()) {
    deps.console.Out() << "No old site directory found under 'sites/'. Nothing to migrate.\n";
    return Ok();
  }
  return migration.MigrateOldSite(*old_site);
}

}  // namespace orvik::migrate

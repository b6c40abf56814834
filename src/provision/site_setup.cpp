// The first-time set-up of a project's site: database wait, site, ERPNext, apps, locale
// defaults, host-name alias, restarts and the marker.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "apps/branches.h"
#include "apps/repo.h"
#include "apps/token.h"
#include "config/app_repos.h"
#include "config/password.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "provision/provisioner.h"
#include "routing/attach.h"
#include "routing/routing.h"

namespace orvik::provision {
namespace {

constexpr const char* kDeniedQuestion =
    "Database root access denied. This usually happens when a database volume from a previous "
    "installation exists with a different password.\nWould you like to recreate the database "
    "volume? (y/n): ";

// The locale defaults, after "--site frontend execute".
constexpr std::array<std::string_view, 2> kSettingsCallList = {
    "frappe.get_doc('System Settings', 'System Settings').update({'language': 'vi', 'country': "
    "'Vietnam', 'time_zone': 'Asia/Ho_Chi_Minh', 'currency': 'VND', 'date_format': "
    "'dd-mm-yyyy', 'first_day_of_the_week': 'Monday'}).save()",
    "frappe.db.set_value('User', 'Administrator', 'language', 'vi')",
};
constexpr std::array<std::string_view, 5> kLanguageCallList = {
    "frappe.db.sql('UPDATE tabLanguage SET enabled = 0')",
    "frappe.db.sql(\"UPDATE tabLanguage SET enabled = 1 WHERE name in ('en', 'vi')\")",
    "frappe.db.set_value('Language', 'vi', {'date_format': 'dd-mm-yyyy', 'time_format': "
    "'HH:mm', 'number_format': '#,###.##', 'first_day_of_the_week': 'Monday'})",
    "frappe.db.commit()",
    "frappe.clear_cache()",
};

}  // namespace

std::span<const std::string_view> SettingsCalls() { return kSettingsCallList; }
std::span<const std::string_view> LanguageCalls() { return kLanguageCallList; }

Status Provisioner::SetUpSite(const config::Config& cfg) {
  if (simulation_ && !LookPath("bench")) return Fail("bench not found in PATH");
  Passwords passwords{.root = config::PasswordOrDefault(cfg.db_root_password),
                      .db = config::PasswordOrDefault(cfg.db_password),
                      .admin = config::PasswordOrDefault(cfg.admin_password)};
  if (!simulation_) {
    ORVIK_TRY(WaitForDatabase(passwords.root));
    ORVIK_TRY(BackUpExistingSite());
  }
  ORVIK_TRY_WRAP(Bench({"new-site", kSiteName, "--db-root-password", passwords.root,
                        "--db-password", passwords.db, "--admin-password", passwords.admin,
                        "--mariadb-user-host-login-scope", "%", "--force"},
                       Attach::kOutput),
                 "bench new-site failed");
  if (!simulation_) {
    out_ << "Enabling scheduler for the site...\n";
    (void)SiteBench({"enable-scheduler"}, Attach::kQuiet);
  }
  ORVIK_TRY_WRAP(SiteBench({"install-app", "erpnext"}, Attach::kOutput),
                 "bench install-app erpnext failed");
  ORVIK_TRY(InstallApps(cfg.apps, routing::DetectFrappeBranch(runner_, dir_, route_)));
  ORVIK_TRY_WRAP(SiteBench({"migrate"}, Attach::kOutput), "bench migrate failed");
  if (!simulation_) ApplyLocaleDefaults(cfg);
  RestartAppServices(cfg.apps);
  return WriteMarker();
}

Status Provisioner::WaitForDatabase(const std::string& root_password) {
  out_ << "Waiting for MariaDB container to be ready...\n";
  if (ProbeDatabase(root_password, true) != WaitEnd::kDenied) return Ok();
  return RecreateDatabaseVolume(root_password);
}

// Removing the volumes destroys the database: only on an explicit yes.
Status Provisioner::RecreateDatabaseVolume(const std::string& root_password) {
  if (console_.AskYesNo(kDeniedQuestion) != Answer::kYes) {
    return Fail("provisioning aborted: database root access denied");
  }
  ORVIK_TRY_WRAP(CheckVolumesBelongHere(), "provisioning aborted");
  out_ << "Stopping containers and removing volumes...\n";
  (void)Compose({"down", "-v"}, Attach::kOutput);
  out_ << "Restarting containers...\n";
  ORVIK_TRY_WRAP(Compose({"up", "-d"}, Attach::kOutput), "failed to restart containers");
  out_ << "Waiting for the new MariaDB container to be ready...\n";
  ProbeDatabase(root_password, false);
  return Ok();
}

// Up to kDatabaseProbes probes, one second apart. Giving up is not an error: site creation then
// reports what is wrong.
Provisioner::WaitEnd Provisioner::ProbeDatabase(const std::string& root_password,
                                                bool watch_denied) {
  LiveLine live(out_, clock_, options_.live_progress, "Waiting for MariaDB");
  for (int attempt = 1; attempt <= kDatabaseProbes; ++attempt) {
    live.Show(attempt, kDatabaseProbes);
    routing::PingResult ping = routing::RunPingCommand(runner_, dir_, root_password, route_);
    // The MariaDB clients answer a ping with status 0 when the password is refused (the server
    // is up): the denial is in the output, whatever the status.
    bool denied = DatabaseAccessDenied(ping.output);
    if (watch_denied && denied) return WaitEnd::kDenied;
    if (ping.status && !denied) return WaitEnd::kReady;
    if (attempt < kDatabaseProbes) PauseOneSecond();
  }
  return WaitEnd::kGaveUp;
}

// "new-site --force" replaces an existing site's database. Without the marker the site may
// still exist (a run that failed after creating it, a marker removed by hand): keep a backup
// first, and stop rather than destroy data when that fails.
Status Provisioner::BackUpExistingSite() {
  Command probe = routing::GenericCommand(
      route_, dir_, {"test", "-f", std::string("sites/") + kSiteName + "/site_config.json"});
  if (!routing::RunAttached(runner_, std::move(probe), Attach::kQuiet, out_, err_)) return Ok();
  out_ << "Found an existing site \"" << kSiteName << "\" without the " << kSiteMarker
       << " marker; backing it up before re-creating it...\n";
  ORVIK_TRY_WRAP(SiteBench({"backup"}, Attach::kOutput),
                 "failed to back up the existing site before re-creating it");
  out_ << "✓ Backup of the existing site saved in sites/" << kSiteName << "/private/backups\n";
  return Ok();
}

Status Provisioner::InstallApps(const config::AppsList& apps, const std::string& framework_branch) {
  for (const config::App& app : apps) ORVIK_TRY(InstallApp(app, framework_branch));
  return Ok();
}

Status Provisioner::InstallApp(const config::App& app, const std::string& framework_branch) {
  std::string repo = app.repo.empty() ? config::GetStandardAppRepo(app.name) : app.repo;
  // A "#branch" suffix is for bench; git would read it as part of the repository's path, so
  // the access test lists the repository alone and the suffix is put back for bench.
  size_t hash = repo.find('#');
  std::string branch_suffix = hash == std::string::npos ? "" : repo.substr(hash);
  repo.resize(std::min(hash, repo.size()));
  apps::RepoContext context;
  if (!repo.empty()) context = apps::RepoContextFor(modes_);
  auto resolved = apps::ResolveRepoURL(runner_, out_, repo, context);
  if (!resolved) {
    return Fail(resolved.error().Wrap("failed to resolve repository URL for app " + app.name));
  }
  if (!resolved->empty()) *resolved += branch_suffix;
  std::string branch = apps::DefaultAppBranch(app.name);
  if (branch.empty()) branch = framework_branch;
  std::vector<std::string> args{"get-app"};
  if (simulation_) args.push_back("--resolve-deps");
  // bench reads a "#branch" suffix itself; a second branch would contradict it.
  if (resolved->find('#') == std::string::npos) args.insert(args.end(), {"--branch", branch});
  args.push_back(app.name);
  if (!resolved->empty()) args.push_back(*resolved);
  // The token reaches git through the environment only (never argv nor the clone's remote).
  Command get_app =
      apps::WithEnv(routing::BenchCommand(route_, routing::Terminal::kNone, dir_, args),
                    apps::GitTokenEnv(*resolved, context.token, context.host));
  // bench echoes the clone command, URL and token included, and git may print the URL too.
  get_app.redact = {context.token};
  ORVIK_TRY_WRAP(routing::RunAttached(runner_, std::move(get_app), Attach::kOutput, out_, err_),
                 "bench get-app " + app.name + " failed");
  // bench cloned where it ran; the token must not stay in that clone's remote.
  auto place =
      simulation_ || routing::BenchAvailable() ? apps::GitPlace::kHost : apps::GitPlace::kContainer;
  apps::RestoreTokenFreeRemote(runner_, err_, dir_, app.name, *resolved, context.token, place);
  (void)SiteBench({"install-app", app.name}, Attach::kOutput);
  return Ok();
}

void Provisioner::ApplyLocaleDefaults(const config::Config& cfg) {
  out_ << "Setting default Language (tiếng Việt), Country (Vietnam), Timezone "
          "(Asia/Ho_Chi_Minh), Currency (VND) for Setup Wizard...\n";
  (void)SiteBench({"set-config", "lang", "vi"}, Attach::kQuiet);
  (void)SiteBench({"set-config", "host_name", cfg.host_name}, Attach::kQuiet);
  for (std::string_view call : SettingsCalls()) {
    (void)SiteBench({"execute", std::string(call)}, Attach::kQuiet);
  }
  out_ << "Configuring system languages (disabling all except en & vi, setting vi format "
          "options)...\n";
  for (std::string_view call : LanguageCalls()) {
    (void)SiteBench({"execute", std::string(call)}, Attach::kQuiet);
  }
  LinkSiteAlias(cfg.host_name);
}

void Provisioner::LinkSiteAlias(const std::string& host_name) {
  SiteAlias alias = DeriveSiteAlias(host_name);
  if (alias.kind == SiteAlias::Kind::kUnsafe) {
    err_ << "Warning: no site alias link created: the host name " << text::Quote(host_name)
         << " does not name a plain host\n";
    return;
  }
  if (alias.kind != SiteAlias::Kind::kLink) return;
  out_ << "Creating site name symlink for domain alias: " << alias.name << " -> " << kSiteName
       << "...\n";
  if (HasLocalSitesDir(dir_)) {
    // An existing entry stays as it is; a failure only costs the alias.
    (void)::symlink(kSiteName, fs::Join(fs::Join(dir_, "sites"), alias.name).c_str());
    return;
  }
  (void)routing::RunAttached(
      runner_,
      routing::GenericCommand(route_, dir_, {"ln", "-s", "-f", kSiteName, "sites/" + alias.name}),
      Attach::kQuiet, out_, err_);
}

void Provisioner::RestartAppServices(const config::AppsList& apps) {
  if (apps.empty() || simulation_) return;
  out_ << "Restarting app containers to load newly installed applications...\n";
  std::vector<std::string> args{"restart"};
  const auto& services = routing::AppServices();
  args.insert(args.end(), services.begin(), services.end());
  (void)Compose(std::move(args), Attach::kOutput);
}

Status Provisioner::WriteMarker() {
  // One byte that nothing reads: a lost marker only repeats the set-up, which keeps a backup of
  // an existing site first, so it is not worth an fsync. A link in its place is refused, not
  // followed: a dangling one would have us create a file wherever it points.
  ORVIK_TRY_WRAP(fs::WriteFileNoFollow(fs::Join(dir_, kSiteMarker), "1", 0644),
                 "failed to write .site-initialized flag");
  return Ok();
}

}  // namespace orvik::provision

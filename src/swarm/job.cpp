/*
 * Builds the docker command for a one-off swarm service that creates the site of a stack.
 * JobCommand sets up the network, placement, secrets and volumes, and passes the text of
 * ProvisionScript to bash as the container's command. The helpers write the script's lines from
 * the configuration, whose values go through Quoted; the passwords are read inside the container
 * from secret files. Nothing is run here. A marker in the sites volume makes a repeated job end
 * without touching the site.
 */
#include "swarm/job.h"

#include "apps/branches.h"
#include "compose/compose.h"
#include "compose/stack.h"
#include "config/app_repos.h"
#include "config/project.h"
#include "provision/provision.h"
#include "routing/docker.h"
#include "routing/probe.h"

namespace orvik::swarm {
namespace {

// The script changes into this folder, so its relative "sites/" paths are those of the volume
// JobCommand mounts below it.
constexpr const char* kBench = "/home/frappe/frappe-bench";

// One word for bash, whatever the value holds.
std::string Quoted(std::string_view value) {
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds \'
  // and opens it again: it's becomes 'it'\''s'. An empty value becomes '' and remains a word.
  std::string out = "'";
  for (char c : value) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// `rest` goes in as it is, so callers quote any value in it themselves.
std::string Site(std::string_view rest) {
  return std::string("bench --site ") + config::kSiteName + " " + std::string(rest);
}

std::string AppLines(const config::Config& cfg) {
  std::string out;
  for (const config::App& app : cfg.apps) {
    // A repository in the configuration wins over the standard one. If both are empty, bench gets
    // the name alone.
    std::string repo = app.repo.empty() ? config::GetStandardAppRepo(app.name) : app.repo;
    std::string branch = apps::DefaultAppBranch(app.name);
    std::string get = "bench get-app";
    // bench reads a "#branch" suffix itself; a second branch would contradict it.
    if (repo.find('#') == std::string::npos) {
      // "$branch" is left for the shell to expand, so ProvisionScript must set it before these
      // lines; under "set -u" an unset one would end the job. An app blog with the repository
      // r#dev gets no option: bench get-app 'blog' 'r#dev'.
      get += branch.empty() ? " --branch \"$branch\"" : " --branch " + Quoted(branch);
    }
    get += " " + Quoted(app.name);
    if (!repo.empty()) get += " " + Quoted(repo);
    out += "echo " + Quoted("Getting app " + app.name + "...") + "\n" + get + "\n";
    // A failed install is tolerated and the next app follows, but a failed get-app above ends the
    // script.
    out += Site("install-app " + Quoted(app.name)) + " || true\n";
  }
  return out;
}

// Each line ends in "|| true": under "set -e" a setting that is refused would otherwise fail the
// job after the site has been built.
std::string LocaleLines(const config::Config& cfg) {
  std::string out = Site("set-config lang vi") + " || true\n";
  out += Site("set-config host_name " + Quoted(cfg.host_name)) + " || true\n";
  for (std::string_view call : provision::SettingsCalls()) {
    out += Site("execute " + Quoted(call)) + " || true\n";
  }
  for (std::string_view call : provision::LanguageCalls()) {
    out += Site("execute " + Quoted(call)) + " || true\n";
  }
  provision::SiteAlias alias = provision::DeriveSiteAlias(cfg.host_name);
  if (alias.kind == provision::SiteAlias::Kind::kLink) {
    // The link's target is relative to the sites folder, where the link itself lies. With -n an
    // existing link is replaced; without it ln would follow the link and create the new one inside
    // the site's folder.
    out += "ln -sfn " + std::string(config::kSiteName) + " " + Quoted("sites/" + alias.name) +
           " || true\n";
  }
  return out;
}

std::string VolumeMount(const std::string& stack, const std::string& name,
                        const std::string& target, const JobSettings& job_settings) {
  // A stack's volumes carry its name as a prefix: "logs" of stack "shop" gives source=shop_logs.
  std::string mount = "type=volume,source=" + stack + "_" + name + ",target=" + target;
  // Docker creates a missing volume on the node where the task starts, so the driver and its
  // options have to be repeated here or the job could get a plain local volume.
  if (name == "sites" && !job_settings.sites_volume_driver.empty()) {
    mount += ",volume-driver=" + job_settings.sites_volume_driver;
    for (const auto& [key, value] : job_settings.sites_volume_opts) {
      mount += ",volume-opt=" + key + "=" + value;
    }
  }
  return mount;
}

}  // namespace

// Fixed for each stack. Service names are unique in a swarm, so docker refuses a second job while
// the first still exists.
std::string JobService(const std::string& stack) { return stack + "_provision"; }

std::string ProvisionScript(const config::Config& cfg) {
  std::string secrets = "/run/secrets/";
  // With -e a failing line that has no "|| true" or other test around it ends the job, and the
  // marker is then not written.
  std::string script = std::string("set -eu\ncd ") + kBench + "\n";
  script += std::string("if [ -f sites/") + kVolumeMarker +
            " ]; then echo 'The site is already provisioned.'; exit 0; fi\n";
  // $(...) drops trailing newlines from the value, and a secret file that is missing ends the
  // script here.
  script += "root=$(cat " + secrets + compose::kDbRootPasswordSecret + ")\n";
  script += "db=$(cat " + secrets + compose::kDbPasswordSecret + ")\n";
  script += "admin=$(cat " + secrets + compose::kAdminPasswordSecret + ")\n";
  // The clients answer a ping with status 0 when the password is refused: read the output.
  script +=
      "ping_db() {\n"
      "  local client out\n"
      "  for client in mariadb-admin mysqladmin; do\n"
      "    command -v \"$client\" >/dev/null || continue\n"
      "    out=$(MYSQL_PWD=\"$root\" \"$client\" ping -h mariadb -u root 2>&1) || return 1\n"
      "    case $out in *'Access denied'*) echo \"$out\" >&2; return 1 ;; esac\n"
      "    return 0\n"
      "  done\n"
      "  return 1\n"
      "}\n"
      "echo 'Waiting for MariaDB to be ready...'\n"
      "ready=0\n"
      "for _ in $(seq 1 120); do if ping_db; then ready=1; break; fi; sleep 1; done\n"
      "if [ \"$ready\" != 1 ]; then echo 'MariaDB did not answer within 120 s' >&2; exit 1; fi\n";
  // new-site --force replaces an existing site's database: keep a backup first.
  script += std::string("if [ -f sites/") + config::kSiteName +
            "/site_config.json ]; then\n  echo 'Found an existing site; backing it up before "
            "re-creating it...'\n  " +
            Site("backup") + "\nfi\n";
  // The passwords appear as shell variables, so the docker command line has their names and not
  // their values. The scope % lets the database user log in from any host, as the containers
  // connect over the network from changing addresses.
  script += std::string("bench new-site ") + config::kSiteName +
            " --db-root-password \"$root\" --db-password \"$db\" --admin-password \"$admin\" "
            "--mariadb-user-host-login-scope % --force\n";
  script += Site("enable-scheduler") + " || true\n";
  // Not tolerated, unlike the scheduler line above: without erpnext the job fails.
  script += Site("install-app erpnext") + "\n";
  if (!cfg.apps.empty()) {
    // The version is needed only to choose a branch for apps. If python fails, `major` stays empty
    // and the next line falls back.
    script += std::string("major=$(python -c ") + Quoted(routing::kFrameworkMajorScript) +
              " 2>/dev/null || true)\n";
    // substr(8) cuts "version-" from the fallback, which must therefore start with it. A major of
    // 14 gives version-14; an empty one gives the fallback's own number.
    script += std::string("branch=version-${major:-") +
              std::string(routing::kFallbackBranch).substr(8) + "}\n";
  }
  script += AppLines(cfg);
  // Runs after the apps so that their changes to the database are applied as well; a failure ends
  // the job.
  script += Site("migrate") + "\n";
  script += LocaleLines(cfg);
  // Comes after every step that can fail, so an interrupted job leaves no marker and the next one
  // backs up the site and starts over.
  script += std::string("touch sites/") + kVolumeMarker + "\n";
  script += "echo 'Site provisioned.'\n";
  return script;
}

Command JobCommand(const std::string& dir, const config::Config& cfg,
                   const JobSettings& job_settings) {
  // A replicated job runs its task to the end instead of keeping it alive, and --detach returns
  // without waiting for that. Restarts are off, so a failed script is not repeated by the swarm on
  // its own.
  std::vector<std::string> args = {"service",
                                   "create",
                                   "--detach",
                                   "--mode",
                                   "replicated-job",
                                   "--name",
                                   JobService(job_settings.stack),
                                   "--label",
                                   "orvik.stack=" + job_settings.stack,
                                   "--restart-condition",
                                   "none",
                                   "--network",
                                   job_settings.stack + "_" + compose::kNetwork,
                                   "--constraint",
                                   std::string("node.labels.") + compose::kAppLabel + " == true"};
  // The target is the file name under /run/secrets that the script reads; the source is the name
  // the secret has in the swarm, which can differ.
  for (const auto& [target, name] : job_settings.secret_names) {
    args.insert(args.end(), {"--secret", "source=" + name + ",target=" + target});
  }
  for (const auto& [name, target] :
       std::vector<std::pair<std::string, std::string>>{{"sites", std::string(kBench) + "/sites"},
                                                        {"logs", std::string(kBench) + "/logs"},
                                                        {"apps", std::string(kBench) + "/apps"}}) {
    args.insert(args.end(),
                {"--mount", VolumeMount(job_settings.stack, name, target, job_settings)});
  }
  // Options must come before the image, because docker takes whatever follows it as the
  // container's command. The script travels as one argument.
  args.insert(args.end(), {job_settings.image, "bash", "-c", ProvisionScript(cfg)});
  return routing::DockerCommand(dir, std::move(args));
}

}  // namespace orvik::swarm

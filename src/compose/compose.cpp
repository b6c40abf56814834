/*
 * Turns a project's configuration into the text of its Docker Compose file and writes it.
 * WriteDockerCompose follows the full path: it derives the SSH key mount from the host, has
 * RenderDockerCompose check the values, build the model and encode it, then saves the text.
 * BuildCompose assembles the model from one small builder per kind of service, and the environment
 * name decides between development and other setups throughout. Since Compose expands "$" in
 * values, free text from the configuration is escaped on its way into the model.
 */
#include "compose/compose.h"

#include <sys/stat.h>

#include <algorithm>

#include "config/password.h"
#include "config/settings.h"
#include "config/ssh_key.h"
#include "config/validation.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace orvik::compose {
namespace {

using config::Config;

constexpr const char* kAppsDir = "/home/frappe/frappe-bench/apps";
// Compose holds a dependent service back until the configurator has exited with status 0.
constexpr const char* kCompleted = "service_completed_successfully";
constexpr const char* kSSHDir = "/home/frappe/.ssh";

// Commands run in order by the configurator; ";\n" lets the next run after a failing one.
const std::vector<std::string>& BaseScript() {
  // The host names mariadb and redis are the service keys set in BuildCompose, so renaming a
  // service means changing its command here. With "-p" bench parses the value, storing 3306 as a
  // number instead of text.
  static const std::vector<std::string> kScript = {
      "find apps -maxdepth 1 -mindepth 1 -type d -exec basename {} \\; > sites/apps.txt",
      "bench set-config -g db_host mariadb",
      "bench set-config -gp db_port 3306",
      "bench set-config -g redis_cache \"redis://redis:6379/0\"",
      "bench set-config -g redis_queue \"redis://redis:6379/1\"",
      "bench set-config -g redis_socketio \"redis://redis:6379/1\"",
      "bench set-config -gp socketio_port 9000",
      "bench set-config -g default_site frontend",
      "bench set-config -g dns_multitenant false",
  };
  return kScript;
}

const std::vector<std::string>& DevelopmentScript() {
  // Appended after the base commands. The mail server and port must match the Mailpit service,
  // which BuildCompose adds in development only.
  static const std::vector<std::string> kScript = {
      "bench set-config -gp developer_mode 1", "bench set-config -g mail_server mailpit",
      "bench set-config -gp mail_port 1025",   "bench set-config -gp use_ssl 0",
      "bench set-config -gp use_tls 0",
  };
  return kScript;
}

// Development mounts the project's own apps folder, so edits on the host show up in the
// containers; otherwise the named volume "apps" is used.
std::string AppsVolume(bool dev) { return std::string(dev ? "./apps:" : "apps:") + kAppsDir; }

std::vector<std::string> CommonVolumes(bool dev) {
  return {"sites:/home/frappe/frappe-bench/sites", "logs:/home/frappe/frappe-bench/logs",
          AppsVolume(dev)};
}

// A one-time job: "on-failure" retries it after an error but lets it stay finished after success,
// which the services waiting on kCompleted rely on.
ComposeService Configurator(const Config& cfg, const std::string& image, bool dev) {
  return {.image = image,
          .command = AnyValue::Strings({"bash", "-c", ConfiguratorScript(dev)}),
          .environment = AnyValue::Strings(AppsEnvironment(cfg.apps)),
          .volumes = CommonVolumes(dev),
          .networks = {kNetwork},
          .restart = "on-failure"};
}

ComposeService Backend(const Config& cfg, const std::string& image, bool dev,
                       const std::string& ssh_volume) {
  std::vector<std::string> env = {"GUNICORN_THREADS=4", "GUNICORN_WORKERS=2",
                                  "GUNICORN_TIMEOUT=600"};
  for (std::string& e : AppsEnvironment(cfg.apps)) env.push_back(std::move(e));
  if (dev) env.push_back("ENVIRONMENT=development");
  std::vector<std::string> volumes = CommonVolumes(dev);
  // An empty mount text means no key is mounted. The image name, by contrast, arrives already
  // escaped.
  if (!ssh_volume.empty()) volumes.push_back(EscapeDollars(ssh_volume));
  // Having both an image and a build makes Compose tag what it builds with that name, so the other
  // services can run the same image.
  return {.image = image,
          .build = ComposeBuild{.context = ".", .dockerfile = "Dockerfile"},
          .environment = AnyValue::Strings(env),
          .volumes = volumes,
          .networks = {kNetwork},
          .depends_on = {{"configurator", {kCompleted}}},
          .restart = "always"};
}

ComposeService Frontend(const Config& cfg, const std::string& image, bool dev) {
  return {.image = image,
          .command = AnyValue::String("nginx-entrypoint.sh"),
          .ports = {std::to_string(cfg.port) + ":8080"},
          .environment = AnyValue::Strings(FrontendEnvironment(cfg)),
          // The image declares logs a volume: without the named one, every frontend container
          // would get an anonymous volume that outlives it (one more after every stop).
          .volumes =
              {"sites:/home/frappe/frappe-bench/sites", "logs:/home/frappe/frappe-bench/logs",
               "./resources/core/nginx/nginx-template.conf:/templates/nginx/frappe.conf.template",
               AppsVolume(dev)},
          .networks = {kNetwork},
          .depends_on = {{"backend", {"service_started"}}, {"websocket", {"service_started"}}},
          .restart = "always"};
}

// websocket, the queues, the scheduler and watch: the image with one command.
ComposeService Worker(const std::string& image, bool dev, AnyValue command) {
  return {.image = image,
          .command = std::move(command),
          .volumes = CommonVolumes(dev),
          .networks = {kNetwork},
          .depends_on = {{"configurator", {kCompleted}}},
          .restart = "always"};
}

ComposeService Mailpit() {
  return {.image = "axllent/mailpit",
          .ports = {"8025:8025", "1025:1025"},
          .environment = AnyValue::Strings({"MP_MAX_MESSAGES=5000", "MP_SMTP_AUTH_ACCEPT_ANY=1",
                                            "MP_SMTP_AUTH_ALLOW_INSECURE=1"}),
          .networks = {kNetwork},
          .restart = "always"};
}

ComposeService MariaDB(const Config& cfg) {
  // The database image applies the root password when it initializes an empty data directory.
  // While the db-data volume exists, changing the configured password does not change the one in
  // the database.
  std::string password = EscapeDollars(config::PasswordOrDefault(cfg.db_root_password));
  return {.image = "mariadb:11.8",
          .environment = AnyValue::Strings({
              "MYSQL_ROOT_PASSWORD=" + password,
              "MARIADB_ROOT_PASSWORD=" + password,
              "MYSQL_ROOT_HOST=%",
              "MARIADB_ROOT_HOST=%",
          }),
          .volumes = {"db-data:/var/lib/mysql"},
          .networks = {kNetwork},
          .restart = "always"};
}

ComposeService Redis() {
  // One server holds both databases named in BaseScript: 0 for the cache, 1 for the queue and
  // socketio.
  return {.image = "redis:alpine",
          .volumes = {"redis-data:/data"},
          .networks = {kNetwork},
          .restart = "always"};
}

}  // namespace

std::string EscapeDollars(std::string_view value) {
  std::string out;
  // Compose reads "$$" as a literal dollar sign, so "a$b" is written as "a$$b" and reaches the
  // container as "a$b".
  for (char c : value) out += c == '$' ? std::string("$$") : std::string(1, c);
  return out;
}

std::string ConfiguratorScript(bool dev) {
  std::vector<std::string> commands = BaseScript();
  if (dev) commands.insert(commands.end(), DevelopmentScript().begin(), DevelopmentScript().end());
  std::string out;
  // The separator goes between commands, not after the last, so the exit status of the script is
  // that of its final command.
  for (const std::string& c : commands) out += (out.empty() ? "" : ";\n") + c;
  return out;
}

std::vector<std::string> FrontendEnvironment(const Config& cfg) {
  return {
      "BACKEND=backend:8000",
      "SOCKETIO=websocket:9000",
      "FRAPPE_SITE_NAME_HEADER=" + SiteNameHeader(cfg.host_name),
      "UPSTREAM_REAL_IP_ADDRESS=127.0.0.1",
      "UPSTREAM_REAL_IP_HEADER=X-Forwarded-For",
      "UPSTREAM_REAL_IP_RECURSIVE=off",
      "PROXY_READ_TIMEOUT=600",
      "CLIENT_MAX_BODY_SIZE=50m",
  };
}

bool IsDevelopment(std::string_view environment) {
  std::string lower = text::AsciiLower(environment);
  // Anything else, including an empty environment, counts as not development.
  return lower == "local" || lower == "dev" || lower == "development";
}

std::string ImageReference(const Config& cfg) {
  // Image and version fall back to their defaults independently, so a custom image without a
  // version gets the default version. The result is not escaped; BuildCompose does that.
  std::string image = cfg.image.empty() ? config::settings::DefaultImage() : cfg.image;
  std::string version = cfg.version.empty() ? config::kDefaultVersion : cfg.version;
  return image + ":" + version;
}

std::string SiteNameHeader(std::string_view host_name) {
  std::string_view host = host_name;
  // The scheme has to go before the cut at ":", or that cut would leave just "https". After it,
  // "site.test:8443" becomes "site.test".
  if (host.starts_with("http://")) host.remove_prefix(7);
  if (host.starts_with("https://")) host.remove_prefix(8);
  host = host.substr(0, host.find(':'));
  // Without a host name, Compose turns "$$host" into "$host", the nginx variable for the host of
  // the current request.
  return host.empty() ? "$$host" : EscapeDollars(host);
}

std::vector<std::string> AppsEnvironment(const config::AppsList& apps) {
  if (apps.empty()) return {};
  std::string names;
  for (const config::App& app : apps) names += (names.empty() ? "" : ",") + app.name;
  // Apps "crm" and "my_app" give "INSTALL_APPS=crm,my_app", then "APP_CRM=1" and "APP_MY_APP=1".
  std::vector<std::string> env = {"INSTALL_APPS=" + EscapeDollars(names)};
  for (const config::App& app : apps) {
    env.push_back("APP_" + EscapeDollars(text::ToUpper(app.name)) + "=1");
  }
  return env;
}

std::string SSHKeyVolumeFor(const std::string& path, bool is_directory) {
  // A directory takes the place of the whole .ssh folder, while a single file is mounted inside it
  // under its own name: "/k/id" becomes "/k/id:/home/frappe/.ssh/id:ro".
  if (is_directory) return path + ":" + kSSHDir + ":ro";
  return path + ":" + kSSHDir + "/" + fs::Base(path) + ":ro";
}

std::string SSHKeyVolume(const std::string& path) {
  struct stat st {};
  // A path that cannot be examined yields no mount. Docker would otherwise create an empty
  // directory at a missing source path.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return "";
  return SSHKeyVolumeFor(path, S_ISDIR(st.st_mode));
}

// Checks nothing itself; RenderDockerCompose runs CheckComposeValues first.
ComposeConfig BuildCompose(const Config& cfg, const std::string& ssh_volume) {
  bool dev = IsDevelopment(cfg.environment);
  // Escaped once for all services; a builder that escaped it again would double the dollar signs
  // twice.
  std::string image = EscapeDollars(ImageReference(cfg));
  ComposeConfig model;
  model.services["configurator"] = Configurator(cfg, image, dev);
  model.services["backend"] = Backend(cfg, image, dev, ssh_volume);
  model.services["frontend"] = Frontend(cfg, image, dev);
  model.services["websocket"] = Worker(
      image, dev, AnyValue::Strings({"node", "/home/frappe/frappe-bench/apps/frappe/socketio.js"}));
  model.services["queue-short"] =
      Worker(image, dev, AnyValue::String("bench worker --queue short,default"));
  model.services["queue-long"] =
      Worker(image, dev, AnyValue::String("bench worker --queue long,default,short"));
  model.services["scheduler"] = Worker(image, dev, AnyValue::String("bench schedule"));
  if (dev) {
    model.services["watch"] = Worker(image, dev, AnyValue::String("bench watch"));
    model.services["mailpit"] = Mailpit();
  }
  model.services["mariadb"] = MariaDB(cfg);
  model.services["redis"] = Redis();
  // Compose requires named volumes to be declared at the top level; an empty mapping means default
  // settings.
  for (const char* volume : {"sites", "logs", "db-data", "redis-data"}) {
    model.volumes[volume] = AnyValue::Mapping();
  }
  // In development "./apps" is a host folder, so there is no named volume to declare.
  if (!dev) model.volumes["apps"] = AnyValue::Mapping();
  model.networks[kNetwork] = AnyValue::Mapping({{"driver", AnyValue::String("bridge")}});
  return model;
}

Status CheckComposeValues(const Config& cfg, const std::string& ssh_volume) {
  // A line end in the host name would end the nginx setting it is written into.
  bool control = std::ranges::any_of(
      cfg.host_name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  // The cast to unsigned lets bytes from 0x80 up, as in UTF-8 names, pass where a signed char
  // would be negative and count as a control character.
  if (control) {
    return Fail("invalid host name " + text::Quote(cfg.host_name) +
                ": control characters are not allowed");
  }
  // Compose splits a mount at ":", so a source path holding one would mount something else.
  if (size_t target = ssh_volume.rfind(":" + std::string(kSSHDir)); target != std::string::npos) {
    // Cutting at the last occurrence of the target leaves the full source:
    // "/a:b/id:/home/frappe/.ssh/id:ro" gives "/a:b/id", which is refused. An empty mount has no
    // target and skips this check.
    std::string_view source = std::string_view(ssh_volume).substr(0, target);
    if (source.find(':') != std::string_view::npos) {
      return Fail("invalid ssh key path " + text::Quote(source) +
                  ": a mounted path cannot contain \":\"");
    }
  }
  ORVIK_TRY(config::ValidateAppNames(cfg.apps));
  return Ok();
}

Result<std::string> RenderDockerCompose(const Config& cfg, const std::string& ssh_volume) {
  ORVIK_TRY(CheckComposeValues(cfg, ssh_volume));
  return EncodeCompose(BuildCompose(cfg, ssh_volume));
}

Status WriteComposeFile(const std::string& dir, std::string_view text) {
  // Readable by the owner alone, because the text holds the database root password.
  return fs::WriteFileAtomic(fs::Join(dir, kComposeFile), text, 0600);
}

Status WriteDockerCompose(const std::string& dir, const Config& cfg) {
  // The key path is examined at each write, so a key added or removed later takes effect the next
  // time the file is written.
  auto text = RenderDockerCompose(cfg, SSHKeyVolume(config::GetSSHKeyPath()));
  if (!text) return Fail(text.error());
  return WriteComposeFile(dir, *text);
}

}  // namespace orvik::compose

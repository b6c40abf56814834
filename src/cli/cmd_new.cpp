#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <iostream>
#include <utility>

#include "apps/token.h"
#include "cli/commands.h"
#include "cli/exit.h"
#include "cli/new_helper.h"
#include "cli/new_run.h"
#include "config/config.h"
#include "config/registry.h"
#include "config/settings.h"
#include "config/ssh_key.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "routing/routing.h"
#include "screens/wizard_runner.h"
#include "store/project_files.h"

namespace orvik::cli {

namespace {

int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

Result<std::string> EnvironmentName(const NewOptions& o) {
  const int given = int{o.local} + int{o.staging} + int{o.production};
  if (given > 1) {
    return Fail("only one of --local, --staging, or --production can be specified");
  }
  if (o.local) return std::string("local");
  if (o.staging) return std::string("staging");
  if (o.production) return std::string("production");
  return std::string();
}

// None when the folder holds no configuration. One that is there but cannot be loaded is an
// error: taking it for none would save new database passwords over the site's.
Result<std::optional<config::Config>> ExistingConfig(const std::string& dir) {
  auto loaded = config::LoadConfig(dir);
  if (loaded) return std::optional<config::Config>(std::move(*loaded));
  if (loaded.error().IsNotExist()) return std::optional<config::Config>();
  return Fail(loaded.error());
}

// Flags, or the wizard when the flags leave a company name, port or environment open.
Result<config::Config> ObtainConfig(const NewOptions& o, const std::string& environment,
                                    const NewDeps& deps, NewConsole& console) {
  auto found = ExistingConfig(o.dir);
  if (!found) return Fail(found.error());
  const std::optional<config::Config>& existing = *found;
  const int port = ClampToInt(o.port);
  if (!o.name.empty() && o.port != 0 && !environment.empty()) {
    auto built = BuildConfigFromFlags(existing,
                                      {.company = o.name,
                                       .host_name = o.host_name,
                                       .port = port,
                                       .environment = environment,
                                       .admin_password = o.admin_password,
                                       .image = o.image,
                                       .version = o.version,
                                       .apps = o.apps,
                                       .auto_check_version = o.auto_check_version},
                                      console);
    if (!built) return Fail(built.error().Wrap("failed to build configuration"));
    return built;
  }
  console.out.flush();
  auto result = deps.run_wizard(fs::Base(o.dir), existing,
                                {.name = o.name,
                                 .port = port,
                                 .has_port = o.port != 0,
                                 .env = environment,
                                 .auto_check_version = o.auto_check_version});
  if (!result && result.error().Is(screens::ErrWizardAborted())) {
    console.out << "goodbye\n";
    console.out.flush();
    return Fail(ExitRequest(0));
  }
  return result;
}

// Registration is a convenience for the dashboard: a project that cannot be registered is
// still a good project, so every failure here is passed over.
void RegisterNewProject(const std::string& dir, const config::Config& cfg) {
  auto registry = LoadRegistry();
  if (!registry) return;
  auto path = fs::Abs(dir);
  if (!path) return;
  std::vector<std::string> apps;
  for (const config::App& app : cfg.apps) apps.push_back(app.name);
  (void)registry->RegisterProject(fs::Base(*path), *path, cfg.host_name, "", cfg.port, apps, Now());
}

void StoreToken(const std::string& token, NewConsole& console) {
  if (auto saved = apps::SaveEncryptedToken(token); !saved) {
    console.err << "Warning: failed to save GitHub token: " << saved.error().Text() << "\n";
    return;
  }
  console.out << "✓ GitHub token saved.\n";
}

void StoreSSHKeyPath(const std::string& typed, NewConsole& console) {
  auto path = fs::Abs(ExpandTilde(typed));
  if (!path) {
    console.err << "Warning: invalid SSH key path: " << path.error().Text() << "\n";
    return;
  }
  struct stat info;
  if (::stat(path->c_str(), &info) != 0) {
    console.err << "Warning: SSH key path does not exist: " << *path << "\n";
    return;
  }
  if (auto saved = config::SaveSSHKeyPath(*path); !saved) {
    console.err << "Warning: failed to save SSH key path: " << saved.error().Text() << "\n";
    return;
  }
  console.out << "✓ SSH key path saved: " << *path << "\n";
}

Status Provision(const NewOptions& o, const NewDeps& deps, NewConsole& console) {
  if (!o.github_token.empty()) StoreToken(o.github_token, console);
  if (!o.ssh_key.empty()) StoreSSHKeyPath(o.ssh_key, console);
  console.out.flush();
  if (auto done = deps.run_provisioning(o.dir, GetEnv("ORVIK_DRY_RUN") == "1"); !done) {
    console.err << "Provisioning failed: " << done.error().Text() << "\n";
    return Fail(ExitRequest(1));
  }
  return Ok();
}

Status RunNew(Context& context) {
  const FlagValues& f = context.flags;
  const NewOptions options{
      .dir = context.args.at(0),
      .name = f.String("name"),
      .port = f.Int("port"),
      .local = f.Bool("local"),
      .staging = f.Bool("staging"),
      .production = f.Bool("production"),
      .host_name = f.String("host-name"),
      .admin_password = f.String("admin-password"),
      .apps = f.String("apps"),
      .image = f.String("image"),
      .version = f.String("version"),
      .auto_check_version = f.Bool("auto-check-version"),
      .run = f.Bool("run"),
      .github_token = f.String("github-token"),
      .ssh_key = f.String("ssh-key"),
  };
  const NewDeps deps{
      .run_wizard =
          [](const std::string& name, const std::optional<config::Config>& loaded,
             const screens::WizardFlags& flags) { return screens::RunWizard(name, loaded, flags); },
      .run_provisioning =
          [&context](const std::string& dir, bool dry_run) {
            return RunProvisioningForNew(dir, dry_run, context);
          },
  };
  NewConsole console{context.in, context.out, context.err,
                     &context.in == &std::cin ? STDIN_FILENO : -1};
  return CreateProject(options, deps, console);
}

Flag Bool(std::string name, std::string help) {
  return {.name = std::move(name), .type = FlagType::kBool, .help = std::move(help)};
}
Flag Text(std::string name, std::string help) {
  return {.name = std::move(name), .help = std::move(help)};
}
}  // namespace

Status CreateProject(const NewOptions& options, const NewDeps& deps, NewConsole& console) {
  routing::MockBenchInjector();
  if (IsInvalidDirName(options.dir)) return Fail(ExitRequest(1));
  ORVIK_TRY(CheckProjectDirName(options.dir));
  if (IsNotEmpty(options.dir)) {
    console.out << "Directory is not empty. Overwrite existing files? (y/n): ";
    console.out.flush();
    if (!ReadYes(console)) return Ok();
  }
  auto environment = EnvironmentName(options);
  if (!environment) return Fail(environment.error());
  auto cfg = ObtainConfig(options, *environment, deps, console);
  if (!cfg) return Fail(cfg.error());
  if (auto made = fs::MkdirAll(options.dir, 0755); !made) {
    console.err << "Error creating directory: " << made.error().Text() << "\n";
    return Fail(ExitRequest(1));
  }
  RemoveSaveLeftovers(options.dir);
  if (auto saved = store::SaveConfig(options.dir, *cfg); !saved) {
    console.err << "Error saving config: " << saved.error().Text() << "\n";
    return Fail(ExitRequest(1));
  }
  RegisterNewProject(options.dir, *cfg);
  console.out << "\n✓ Project created at " << options.dir << "\n";
  if (!options.run) return Ok();
  return Provision(options, deps, console);
}

void RegisterNewCommand(Command& root) {
  Flag ssh_key = Text("ssh-key",
                      "Path to SSH key file or directory — mounted into containers during --run "
                      "(e.g. ~/.ssh or ~/.ssh/id_rsa)");
  ssh_key.path_value = true;
  root.Add({
      .usage = "new <project_dir>",
      .short_help = "Create a new project environment configuration",
      .long_help = "Create a new ERPNext project environment.\n\n"
                   "Examples:\n"
                   "  # Fully non-interactive (agent/CI-friendly):\n"
                   "  orvik new myproject --local --name \"My Company\" --port 8123\n\n"
                   "  # Partial flags - only missing fields will be prompted:\n"
                   "  orvik new myproject --local --port 8123\n\n"
                   "  # Interactive TUI wizard (no flags):\n"
                   "  orvik new myproject",
      .args = ArgRule::Exactly(1),
      .flags =
          {
              Bool("run", "Run provisioning after creation"),
              Text("name", "Company name (required for non-interactive mode)"),
              {.name = "port",
               .type = FlagType::kInt,
               .default_value = "0",
               .help = "Host machine port (required for non-interactive mode)"},
              Bool("local", "Use local environment (required for non-interactive mode)"),
              Bool("staging", "Use staging environment"),
              Bool("production", "Use production environment"),
              Text("host-name", "Site host name (e.g. http://localhost:8123)"),
              Text("admin-password", "Admin account password (auto-generated if omitted)"),
              Text("apps",
                   "Comma-separated list of apps to install (e.g. hrms,payments,crm or "
                   "appname:https://repo)"),
              Text("image",
                   "Docker image name (default: " + config::settings::DefaultImage() + ")"),
              Text("version", "Docker image tag/version (default: 1.0.0)"),
              Bool("auto-check-version",
                   "Enable auto-check for new versions of ERPNext and Frappe"),
              Text("github-token",
                   "GitHub Personal Access Token (PAT) — saved for authenticating private repo "
                   "clones during --run"),
              ssh_key,
          },
      .handler = RunNew,
  });
}

}  // namespace orvik::cli

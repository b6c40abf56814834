#include "provision/provision.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "compose/build_context.h"
#include "compose/compose.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "provision/provisioner.h"
#include "routing/attach.h"
#include "routing/docker.h"
#include "routing/routing.h"

namespace orvik::provision {
namespace {

// The user the project image runs as: the development layout's bind-mounted apps folder must be
// writable by it.
constexpr uid_t kImageUid = 1000;
constexpr gid_t kImageGid = 1000;

constexpr const char* kImageQuestion =
    "Image access denied or not found. Would you like to build the image instead? (y/n): ";

}  // namespace

LiveLine::LiveLine(std::ostream& out, Clock& clock, bool enabled, std::string label)
    : out_(out),
      clock_(clock),
      enabled_(enabled),
      label_(std::move(label)),
      start_(clock.Steady()) {}

LiveLine::~LiveLine() { Clear(); }

void LiveLine::Show(int attempt, int limit) {
  if (!enabled_) return;
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_.Steady() - start_);
  out_ << "\r\x1b[K" << label_ << " (attempt " << attempt << "/" << limit << ", " << elapsed.count()
       << "s elapsed)";
  out_.flush();
  shown_ = true;
}

void LiveLine::Clear() {
  if (!shown_) return;
  out_ << "\r\x1b[K";
  out_.flush();
  shown_ = false;
}

Provisioner::Provisioner(const routing::Deps& deps, const Options& options)
    : dir_(deps.project_dir),
      runner_(deps.runner),
      console_(deps.console),
      out_(deps.console.Out()),
      err_(deps.console.Err()),
      clock_(deps.clock),
      options_(options),
      modes_(deps.modes),
      simulation_(deps.modes.simulation) {}

Status Provisioner::Run(DryRun dry_run) {
  routing::MockBenchInjector(modes_);
  route_ = routing::RouteFor(modes_);
  auto cfg = config::LoadConfig(dir_);
  if (!cfg) return Fail(cfg.error().Wrap("no configuration found"));
  if (dry_run == DryRun::kYes) {
    out_ << DryRunListing(*cfg);
    return Ok();
  }
  ORVIK_TRY(Preflight());
  ORVIK_TRY(WriteGeneratedFiles(*cfg));
  auto started = StartStack();
  if (!started) return Fail(started.error());
  if (*started == StackStart::kDeclined) return Ok();
  if (!simulation_) ApplyPatches(*cfg);
  if (MarkerPresent()) return Ok();
  return SetUpSite(*cfg);
}

Status Provisioner::Preflight() {
  if (!LookPath("docker")) return Fail("docker not found in PATH");
  // Run from our own working directory: these ask about Docker, not about the project.
  if (!routing::RunAttached(runner_, routing::ComposeCommand("", {"version"}), Attach::kQuiet, out_,
                            err_)) {
    return Fail("docker compose is not available (run 'docker compose version' to verify)");
  }
  if (!routing::RunAttached(runner_, routing::DockerCommand("", {"info"}), Attach::kQuiet, out_,
                            err_)) {
    return Fail("Docker daemon is not running");
  }
  return Ok();
}

Status Provisioner::WriteGeneratedFiles(const config::Config& cfg) {
  ORVIK_TRY_WRAP(compose::WriteDockerCompose(dir_, cfg), "failed to generate compose.yml");
  ORVIK_TRY_WRAP(compose::WriteEmbeddedDir(dir_),
                 "failed to generate local Dockerfile and resources");
  if (compose::IsDevelopment(cfg.environment)) {
    ORVIK_TRY_WRAP(PrepareAppsFolder(), "failed to prepare the apps folder");
  }
  return Ok();
}

// The development layout bind-mounts the project's apps folder. Left to the engine, it would be
// created owned by root, and the image's user could never copy the framework into it.
Status Provisioner::PrepareAppsFolder() {
  std::string apps = fs::Join(dir_, "apps");
  if (::mkdir(apps.c_str(), 0755) != 0 && errno != EEXIST) {
    return Fail(PathError("mkdir", apps, errno));
  }
  struct stat st {};
  if (::stat(apps.c_str(), &st) != 0) return Fail(PathError("stat", apps, errno));
  if (!S_ISDIR(st.st_mode)) return Fail(PathError("mkdir", apps, ENOTDIR));
  if (st.st_uid == kImageUid || (st.st_mode & S_IWOTH) != 0) return Ok();
  if (::geteuid() == 0) {
    if (::chown(apps.c_str(), kImageUid, kImageGid) != 0) {
      return Fail(PathError("chown", apps, errno));
    }
    return Ok();
  }
  err_ << "Warning: " << apps << " belongs to uid " << st.st_uid
       << ", but the containers run as uid " << kImageUid
       << " and must write to it; if they cannot, run: sudo chown " << kImageUid << ":" << kImageGid
       << " " << apps << "\n";
  return Ok();
}

Result<Provisioner::StackStart> Provisioner::StartStack() {
  // Standard error is kept too: it tells an image that cannot be pulled from other failures.
  Command up = routing::ComposeCommand(dir_, {"up", "-d"});
  up.out = Stream::kInherit;
  up.err = Stream::kTee;
  Outcome outcome;
  out_.flush();
  err_.flush();
  auto status = runner_.Run(up, &outcome);
  if (status) return StackStart::kStarted;
  if (!ImageAccessProblem(text::AsciiLower(outcome.err))) {
    return Fail(status.error().Wrap("docker compose up failed"));
  }
  return OfferImageBuild(status.error());
}

Result<Provisioner::StackStart> Provisioner::OfferImageBuild(const Error& up_error) {
  switch (console_.AskYesNo(kImageQuestion)) {
    case Answer::kNoInput:
      return Fail(up_error.Wrap("docker compose up failed"));
    case Answer::kNo:
      return StackStart::kDeclined;
    case Answer::kYes:
      break;
  }
  ORVIK_TRY_WRAP(compose::WriteEmbeddedDir(dir_),
                 "failed to generate local Dockerfile and resources");
  ORVIK_TRY_WRAP(Compose({"build"}, Attach::kOutput), "docker compose build failed");
  ORVIK_TRY_WRAP(Compose({"up", "-d"}, Attach::kOutput), "docker compose up retry failed");
  return StackStart::kStarted;
}

void Provisioner::ApplyPatches(const config::Config& cfg) {
  // The development layout mounts the project's apps folder, into which the backend copies the
  // framework on its first start: the host's files may take a while to appear, so the host
  // patches wait for them. Elsewhere the apps folder is a volume that only the containers see;
  // the backend's copy is patched instead, without waiting (the stack is already up).
  // The live line is shown during each pause only, so the patches' own lines are never mixed in.
  LiveLine live(out_, clock_, options_.live_progress,
                "Waiting for the framework sources in apps/frappe");
  int looks = 0;
  provision::Pause pause = [&](std::chrono::seconds duration) {
    live.Show(++looks, kPatchFileLooks);
    clock_.Sleep(duration);
    live.Clear();
  };
  HostSources host(dir_, pause);
  ContainerSources container(runner_, dir_);
  FrameworkSources& sources = compose::IsDevelopment(cfg.environment)
                                  ? static_cast<FrameworkSources&>(host)
                                  : static_cast<FrameworkSources&>(container);
  if (auto st = PatchSetupWizard(sources, out_); !st) {
    out_ << "Warning: failed to patch setup_wizard.js: " << st.error().Text() << "\n";
  }
  looks = 0;
  if (cfg.auto_check_version) {
    if (auto st = EnableUpdateCheck(sources, out_); !st) {
      out_ << "Warning: failed to restore update notifications: " << st.error().Text() << "\n";
    }
  } else if (auto st = DisableUpdateCheck(sources, out_); !st) {
    out_ << "Warning: failed to patch update notifications: " << st.error().Text() << "\n";
  }
}

bool Provisioner::MarkerPresent() const {
  struct stat st {};
  return ::stat(fs::Join(dir_, kSiteMarker).c_str(), &st) == 0;
}

Status Provisioner::Compose(std::vector<std::string> args, Attach mode) {
  return routing::RunAttached(runner_, routing::ComposeCommand(dir_, std::move(args)), mode, out_,
                              err_);
}

Status Provisioner::Bench(const std::vector<std::string>& args, Attach mode) {
  return routing::RunAttached(runner_,
                              routing::BenchCommand(route_, routing::Terminal::kNone, dir_, args),
                              mode, out_, err_);
}

Status Provisioner::SiteBench(const std::vector<std::string>& args, Attach mode) {
  std::vector<std::string> words{"--site", kSiteName};
  words.insert(words.end(), args.begin(), args.end());
  return Bench(words, mode);
}

void Provisioner::PauseOneSecond() { clock_.Sleep(std::chrono::seconds(1)); }

Status RunProvisioning(const routing::Deps& deps, DryRun dry_run, const Options& options) {
  return Provisioner(deps, options).Run(dry_run);
}

}  // namespace orvik::provision

// `orvik swarm deploy`: every check first (nothing changes on a refusal), then the labels, the
// image, the secrets, the stack file, the deploy, the wait and the provisioning job.
#include <set>

#include "compose/compose.h"
#include "compose/stack.h"
#include "config/settings.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "routing/attach.h"
#include "routing/docker.h"
#include "swarm/internal.h"
#include "swarm/job.h"
#include "swarm/plan.h"
#include "swarm/swarm.h"

namespace orvik::swarm {
namespace {

using routing::Attach;

// One deploy, used once. Prepare fills the configuration, names, options, nodes and stack text,
// and the later steps only read them, so it has to run first.
class Deployer {
 public:
  Deployer(const routing::Deps& deps, const DeployOptions& options)
      : deps_(deps),
        options_(options),
        dir_(deps.project_dir),
        runner_(deps.runner),
        out_(deps.console.Out()),
        err_(deps.console.Err()) {}

  // The first step that fails ends the run, and what earlier steps did stays in place. A repeated
  // deploy copes with that: existing secrets are skipped and the marker tells whether the site is
  // provisioned.
  Status Run() {
    ORVIK_TRY(Prepare());
    ORVIK_TRY(LabelNode());
    ORVIK_TRY(MakeImageReachable());
    ORVIK_TRY(CreateSecrets());
    ORVIK_TRY(WriteStackFile(dir_, stack_text_));
    out_ << "Deploying stack " << stack_ << "...\n";
    // Keeps docker from asking a registry for the image's digest, so the services use the
    // reference as it is written in the stack file.
    std::vector<std::string> args = {"stack", "deploy", "--resolve-image", "never"};
    // Hands this client's registry login to the nodes, which pull the image themselves.
    if (!options_.registry.empty()) args.push_back("--with-registry-auth");
    args.insert(args.end(), {"-c", compose::kStackFile, stack_});
    ORVIK_TRY_WRAP(Docker(std::move(args), Attach::kOutput), "docker stack deploy failed");
    // Pruning follows the wait because tasks that are still being replaced can hold the earlier
    // secrets and configs. Provisioning comes last, once the services it works with are up.
    ORVIK_TRY(WaitForServices(deps_, stack_, nodes_, Timeout()));
    PruneUnused();
    return Provision();
  }

 private:
  // Everything that can refuse, before anything changes.
  Status Prepare() {
    auto cfg = LoadProject(dir_);
    if (!cfg) return Fail(cfg.error());
    cfg_ = std::move(*cfg);
    auto stack = StackName(dir_, options_.stack);
    if (!stack) return Fail(stack.error());
    stack_ = *stack;
    auto replicas = ParseReplicas(options_.replicas);
    if (!replicas) return Fail(replicas.error());
    stack_options_.replicas = *replicas;
    auto opts = ParseVolumeOpts(options_.sites_volume_opts);
    if (!opts) return Fail(opts.error());
    // Options without a driver are refused instead of dropped: the job's mount, for one, adds them
    // only when a driver is named.
    if (!opts->empty() && options_.sites_volume_driver.empty()) {
      return Fail("--sites-volume-opt needs --sites-volume-driver");
    }
    stack_options_.sites_volume_driver = options_.sites_volume_driver;
    stack_options_.sites_volume_opts = *opts;
    auto image = RegistryImage(compose::ImageReference(cfg_), options_.registry);
    if (!image) return Fail(image.error());
    // The stack file, the push and the provisioning job all take the image from here, so they
    // agree on one reference.
    stack_options_.image = *image;
    auto nodes = ManagerNodes(deps_);
    if (!nodes) return Fail(nodes.error());
    nodes_ = std::move(*nodes);
    // A frontend without a replica count of its own is checked as one replica.
    int frontends =
        stack_options_.replicas.contains("frontend") ? stack_options_.replicas.at("frontend") : 1;
    auto placement = CheckPlacement(nodes_, !options_.sites_volume_driver.empty(), frontends);
    if (!placement) return Fail(placement.error());
    placement_ = *placement;
    // A single node can run the image this engine holds. From two nodes on, a task may land where
    // the image is absent.
    if (nodes_.size() > 1 && options_.registry.empty()) {
      return Fail("this swarm has " + std::to_string(nodes_.size()) + " nodes and the image " +
                  compose::ImageReference(cfg_) +
                  " is on this engine only; push it to a registry every node can reach with "
                  "--registry HOST:PORT");
    }
    // Comes after the checks above because it takes the replicas, volume settings and image they
    // stored. The secrets that CreateSecrets and PruneUnused go through come from this call too.
    // The text stays in memory until Run writes it.
    auto text = PlanStackFile(stack_, cfg_, stack_options_, secrets_);
    if (!text) return Fail(text.error());
    stack_text_ = std::move(*text);
    return Ok();
  }

  Status LabelNode() {
    // An empty name means that no node has to be labelled.
    if (placement_.label_node.empty()) return Ok();
    out_ << "Labelling the only node (" << placement_.label_host << ") " << compose::kDataLabel
         << "=true and " << compose::kAppLabel << "=true\n";
    // Both labels go into one update, so a failure cannot leave the node with just one of them.
    return Wrap(
        Docker({"node", "update", "--label-add", std::string(compose::kDataLabel) + "=true",
                "--label-add", std::string(compose::kAppLabel) + "=true", placement_.label_node},
               Attach::kQuiet),
        "docker node update failed");
  }

  Status MakeImageReachable() {
    std::string local = compose::ImageReference(cfg_);
    if (options_.registry.empty()) {
      // An image already on the engine is used without looking for a newer one. If the inspect
      // fails for any reason, a pull is tried.
      if (Docker({"image", "inspect", local}, Attach::kQuiet)) return Ok();
      out_ << "Pulling " << local << "...\n";
      return Wrap(Docker({"pull", local}, Attach::kOutput), "docker pull failed");
    }
    out_ << "Pushing " << local << " to " << options_.registry << " as " << stack_options_.image
         << "...\n";
    // docker push finds the registry in the image name itself, so the local image needs that name
    // first. Nothing is pulled on this path: the local image must exist.
    ORVIK_TRY_WRAP(Docker({"tag", local, stack_options_.image}, Attach::kQuiet),
                   "docker tag failed");
    return Wrap(Docker({"push", stack_options_.image}, Attach::kOutput), "docker push failed");
  }

  // From standard input, never a command line nor a file.
  Status CreateSecrets() {
    for (const SecretPlan& secret : secrets_) {
      // A secret in a swarm cannot be changed in place. One that already has this name is kept,
      // and its value is not compared.
      if (Docker({"secret", "inspect", secret.name}, Attach::kQuiet)) continue;
      // The label is what PruneUnused later finds the secret by; the final "-" makes docker read
      // the value from standard input.
      Command create = routing::DockerCommand(
          dir_, {"secret", "create", "--label", "orvik.stack=" + stack_, secret.name, "-"});
      create.in = Stream::kCapture;
      create.input = secret.value;
      if (auto created = CaptureOutput(runner_, std::move(create)); !created) {
        return Fail(created.error().Wrap("failed to create the secret " + secret.name));
      }
      out_ << "Created the secret " << secret.name << "\n";
    }
    return Ok();
  }

  // Secrets and nginx configs of this stack that no service uses any more (an earlier password
  // or template). One still in use cannot be removed; it is left for the next deploy.
  void PruneUnused() {
    // What the stack uses now, by exact name; anything else that the listings return is a
    // candidate for removal.
    std::set<std::string> current = {stack_options_.nginx_config_name};
    for (const SecretPlan& secret : secrets_) current.insert(secret.name);
    // Secrets carry the label CreateSecrets gave them, while configs carry the one docker puts on
    // whatever a stack deploy creates.
    for (const auto& [kind, filter] : std::vector<std::pair<std::string, std::string>>{
             {"secret", "label=orvik.stack=" + stack_},
             {"config", "label=com.docker.stack.namespace=" + stack_}}) {
      for (const std::string& name : ListNames(deps_, kind, filter)) {
        if (current.contains(name)) continue;
        // A refused removal is passed over in silence and does not fail the deploy.
        if (Docker({kind, "rm", name}, Attach::kQuiet)) {
          out_ << "Removed the unused " << kind << " " << name << "\n";
        }
      }
    }
  }

  Status Provision() {
    std::string marker = fs::Join(dir_, kSwarmSiteMarker);
    auto held = fs::ReadFile(marker);
    // The marker holds the name of the stack, so a project marked for "shop" is still provisioned
    // when deployed as "shop2". A marker that cannot be read counts as none.
    if (held && text::TrimSpace(*held) == stack_) {
      out_ << "The site of stack " << stack_ << " is provisioned (" << kSwarmSiteMarker
           << "); skipping provisioning.\n";
      return PrintReady();
    }
    // The job gets the stack's own image, secret names and volume settings, so it works on the
    // same data as the services.
    ORVIK_TRY(RunProvisionJob(deps_, cfg_,
                              JobSettings{.stack = stack_,
                                          .image = stack_options_.image,
                                          .secret_names = stack_options_.secret_names,
                                          .sites_volume_driver = stack_options_.sites_volume_driver,
                                          .sites_volume_opts = stack_options_.sites_volume_opts},
                              std::chrono::seconds(config::settings::SwarmProvisionSeconds())));
    // Written only after the job succeeded. If this write fails, the next deploy starts the job
    // again, and the marker in the sites volume makes its script stop early.
    ORVIK_TRY_WRAP(fs::WriteFileAtomic(marker, stack_ + "\n", 0644),
                   std::string("failed to write ") + kSwarmSiteMarker);
    return PrintReady();
  }

  Status PrintReady() {
    out_ << "✓ Stack " << stack_ << " is running: " << SiteURLOf(cfg_) << "\n";
    return Ok();
  }

  // Zero or less selects the configured default. This limits the wait for the services only; the
  // provisioning job has a limit of its own.
  std::chrono::seconds Timeout() const {
    if (options_.timeout.count() > 0) return options_.timeout;
    return std::chrono::seconds(config::settings::SwarmReadySeconds());
  }

  // The qualification is needed: a plain Docker would name this method, not the shared function.
  Status Docker(std::vector<std::string> args, Attach mode) {
    return swarm::Docker(deps_, std::move(args), mode);
  }

  // Adds the context to a failure and passes success through, so a step can end in a single
  // return.
  static Status Wrap(Status status, const std::string& context) {
    if (status) return status;
    return Fail(status.error().Wrap(context));
  }

  // Held by reference: the caller's dependencies and options must outlive this object.
  const routing::Deps& deps_;
  const DeployOptions& options_;
  std::string dir_;
  ProcessRunner& runner_;
  std::ostream& out_;
  std::ostream& err_;
  config::Config cfg_;
  std::string stack_;
  compose::StackOptions stack_options_;
  std::vector<Node> nodes_;
  Placement placement_;
  std::vector<SecretPlan> secrets_;
  std::string stack_text_;
};

}  // namespace

// The temporary lives until Run has returned, and so do the references it holds.
Status Deploy(const routing::Deps& deps, const DeployOptions& options) {
  return Deployer(deps, options).Run();
}

}  // namespace orvik::swarm

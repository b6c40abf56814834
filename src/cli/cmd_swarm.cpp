/*
 * Runs the project as a Docker Swarm stack: deploy, status, scale and remove sit under "swarm",
 * while writing the stack file sits under a separate "export" group. The handlers translate flags
 * and arguments into calls to the swarm code and return its status. All of them share the same
 * --stack flag.
 */
#include "cli/commands.h"
#include "swarm/swarm.h"

namespace orvik::cli {

namespace {

// One definition keeps the flag the same on every command here. It declares no default value, so
// the handlers pass an omitted name on as an empty string, and the folder name mentioned in the
// help is not worked out in this layer.
Flag StackFlag() {
  return {.name = "stack", .help = "Stack name (default: the project folder's name, lower-cased)"};
}

Status RunSwarmDeploy(Context& context) {
  const FlagValues& flags = context.flags;
  // Repeatable flags are read with Strings, since String would return just the last value:
  // --replicas backend=2 --replicas frontend=3 gives both entries in that order, and an omitted
  // flag gives an empty list. The timeout is a whole number of seconds, and its default 0 is
  // passed on as zero seconds.
  return swarm::Deploy(context.deps, {.stack = flags.String("stack"),
                                      .registry = flags.String("registry"),
                                      .replicas = flags.Strings("replicas"),
                                      .sites_volume_driver = flags.String("sites-volume-driver"),
                                      .sites_volume_opts = flags.Strings("sites-volume-opt"),
                                      .timeout = std::chrono::seconds(flags.Int("timeout"))});
}
Status RunSwarmStatus(Context& context) {
  return swarm::PrintStatus(context.deps, context.flags.String("stack"),
                            context.flags.Bool("json"));
}
Status RunSwarmScale(Context& context) {
  // The SERVICE=N words go down unparsed; AtLeast(1) below asks for one or more of them.
  return swarm::Scale(context.deps, context.flags.String("stack"), context.args);
}
Status RunSwarmRemove(Context& context) {
  // Volumes are removed only on request, because the flag is false unless given.
  return swarm::Remove(context.deps, context.flags.String("stack"), context.flags.Bool("volumes"));
}
Status RunExportStack(Context& context) {
  return swarm::ExportStack(context.deps, context.flags.String("stack"));
}

}  // namespace

void RegisterSwarmCommands(Command& root) {
  // This reference stays valid while root gains more commands, because children are held through
  // unique_ptr and do not move when the vector grows.
  Command& group =
      root.Add({.usage = "swarm", .short_help = "Run the current project as a Docker Swarm stack"});
  group.Add({
      .usage = "deploy",
      .short_help = "Deploy the project to the swarm of this manager and provision its site once",
      .args = ArgRule::None(),
      .flags = {StackFlag(),
                {.name = "registry",
                 .help = "Push the image to this registry (HOST:PORT) so every node can pull it"},
                {.name = "replicas",
                 .help = "SERVICE=N for backend, frontend, websocket, queue-short or queue-long "
                         "(may be repeated)"},
                {.name = "sites-volume-driver",
                 .help = "A volume driver that shares the sites volume between app nodes"},
                {.name = "sites-volume-opt",
                 .help = "KEY=VALUE option of the sites volume driver (may be repeated)"},
                {.name = "timeout",
                 .type = FlagType::kInt,
                 .default_value = "0",
                 .help = "Seconds to wait for the services (0: ORVIK_SWARM_READY_SECONDS or 600)"}},
      .handler = RunSwarmDeploy,
  });
  group.Add({
      .usage = "status",
      .short_help = "Show the stack's services, replicas, nodes and last task errors",
      .args = ArgRule::None(),
      .flags = {StackFlag(),
                {.name = "json", .type = FlagType::kBool, .help = "Print the status as JSON"}},
      .handler = RunSwarmStatus,
  });
  group.Add({
      .usage = "scale <SERVICE=N>...",
      .short_help = "Change the replicas of application services",
      .args = ArgRule::AtLeast(1),
      .flags = {StackFlag()},
      .handler = RunSwarmScale,
  });
  group.Add({
      .usage = "rm",
      .short_help = "Remove the stack, its secrets and configs (volumes are kept unless asked)",
      .args = ArgRule::None(),
      .flags = {StackFlag(),
                {.name = "volumes",
                 .type = FlagType::kBool,
                 .help = "Also remove the stack's volumes on this engine"}},
      .handler = RunSwarmRemove,
  });
  // A second top-level group, so the command is typed "export stack" and not "swarm export".
  Command& export_group =
      root.Add({.usage = "export", .short_help = "Write the project's files for other tools"});
  export_group.Add({
      .usage = "stack",
      .short_help = "Write stack.yml for deploying with your own tooling",
      .args = ArgRule::None(),
      .flags = {StackFlag()},
      .handler = RunExportStack,
  });
}

}  // namespace orvik::cli

// The Swarm form of a project: the stack file, the checks that refuse before anything changes,
// the reading of nodes and tasks, and the docker calls of a deploy.
#include "swarm/swarm.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "compose/stack.h"
#include "platform/fs.h"
#include "support/fake_deps.h"
#include "support/golden.h"
#include "support/temp_project.h"
#include "swarm/cluster.h"
#include "swarm/job.h"
#include "swarm/plan.h"

namespace orvik {
namespace {

using fakes::FakeRunner;
using support::ExpectGolden;

// The quote, blank and dollar sign are characters a shell would act on. The tests also search for
// these exact strings in files, scripts and command lines to prove that no password is written
// there.
constexpr const char* kRoot = "r00t$pw";
constexpr const char* kAdmin = "Adm'in pw";
constexpr const char* kDb = "db-pass-9";

// A complete production configuration with all three passwords set. Tests that need another
// variant change a copy, so each one shows just the field it is about.
config::Config Production() {
  return config::Config{.company = "Acme",
                        .host_name = "http://shop.example.com",
                        .port = 8290,
                        .environment = "production",
                        .apps = {{.name = "hrms"}},
                        .db_root_password = kRoot,
                        .db_password = kDb,
                        .admin_password = kAdmin,
                        .image = "registry.example.com/acme/erpnext",
                        .version = "15.2.0"};
}

// These are values a deploy works out before rendering: the image as the nodes will pull it, and
// the names of secrets and configs inside the swarm. The file refers to secrets by these names,
// which is how it can do without their values.
compose::StackOptions Options() {
  return {.image = "10.0.0.5:5000/acme/erpnext:15.2.0",
          .secret_names = {{compose::kDbRootPasswordSecret, "shop_db_root_password_aaaa"},
                           {compose::kDbPasswordSecret, "shop_db_password_bbbb"},
                           {compose::kAdminPasswordSecret, "shop_admin_password_cccc"}},
          .nginx_config_name = "shop_nginx_template_dddd",
          .replicas = {{"backend", 3}, {"queue-short", 2}},
          .sites_volume_driver = "local",
          .sites_volume_opts = {{"type", "nfs"}, {"o", "addr=10.0.0.9,rw"}}};
}

TEST(StackFileTest, GoldenAndHoldsNoPassword) {
  auto text = compose::RenderStack(Production(), Options());
  ASSERT_TRUE(text) << text.error().Text();
  ExpectGolden("swarm/stack.yml", *text);
  // The golden file alone would accept a leaked password once it was regenerated, so the search is
  // made separately.
  for (const char* secret : {kRoot, kAdmin, kDb}) {
    EXPECT_EQ(text->find(secret), std::string::npos) << secret;
  }
}

// Both refusals come from rendering itself, before there is a file to deploy. The line break in
// the host name could otherwise start a new line in the YAML.
TEST(StackFileTest, RefusesWhatASwarmCannotRun) {
  config::Config dev = Production();
  dev.environment = "local";
  auto text = compose::RenderStack(dev, Options());
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().Text().find("development layout"), std::string::npos);
  config::Config bad = Production();
  bad.host_name = "shop\n.example.com";
  EXPECT_FALSE(compose::RenderStack(bad, Options()));
}

// When a service is named twice the last value wins, so backend ends at 4. The database, redis and
// scheduler are refused whatever the number, even redis=1. Missing names, missing or negative
// counts, text and 101 are refused too.
TEST(SwarmPlanTest, Replicas) {
  auto ok = swarm::ParseReplicas({"backend=2", "frontend=1", "backend=4"});
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(*ok, (std::map<std::string, int>{{"backend", 4}, {"frontend", 1}}));
  for (const char* bad : {"mariadb=2", "redis=1", "scheduler=2", "backend", "backend=x",
                          "backend=-1", "backend=101", "=2"}) {
    auto parsed = swarm::ParseReplicas({bad});
    ASSERT_FALSE(parsed) << bad;
    EXPECT_TRUE(parsed.error().Text().starts_with("invalid --replicas")) << parsed.error().Text();
  }
}

// A given registry replaces the host part of the image, or is put in front when there is none. The
// first part counts as a host when it looks like one: "ghcr.io" and "localhost" are dropped, while
// "acme" is a folder and stays. An empty registry leaves the image as it is.
TEST(SwarmPlanTest, RegistryImage) {
  struct Case {
    std::string image, registry, want;
  };
  for (const Case& c : std::vector<Case>{
           {"ghcr.io/acme/erpnext:1.0", "", "ghcr.io/acme/erpnext:1.0"},
           {"ghcr.io/acme/erpnext:1.0", "10.0.0.5:5000", "10.0.0.5:5000/acme/erpnext:1.0"},
           {"acme/erpnext:1.0", "reg.local", "reg.local/acme/erpnext:1.0"},
           {"localhost/erpnext:1.0", "172.17.0.1:5000", "172.17.0.1:5000/erpnext:1.0"},
           {"erpnext:1.0", "172.17.0.1:5000", "172.17.0.1:5000/erpnext:1.0"},
       }) {
    auto got = swarm::RegistryImage(c.image, c.registry);
    ASSERT_TRUE(got) << c.registry;
    EXPECT_EQ(*got, c.want);
  }
  // The registry must be a bare host with an optional numeric port. A path, a blank, a leading
  // dash, a missing host or a six-digit port is refused.
  for (const char* bad : {"-oops", "host:port", "a/b", "host:123456", ":5000", "h st"}) {
    EXPECT_FALSE(swarm::RegistryImage("erpnext:1", bad)) << bad;
  }
}

// Swarm cannot change a secret in place, so a new password needs a new name. Deriving the end of
// the name from the value gives that, while an unchanged password gets the same name and its
// secret can be reused.
TEST(SwarmPlanTest, SecretNamesFollowTheValue) {
  auto a = swarm::SecretName("shop", "admin_password", "one");
  auto b = swarm::SecretName("shop", "admin_password", "two");
  auto again = swarm::SecretName("shop", "admin_password", "one");
  ASSERT_TRUE(a && b && again);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(*a, *again);
  EXPECT_TRUE(a->starts_with("shop_admin_password_")) << *a;
  // The part that depends on the value is 12 characters long, which keeps the whole name short.
  EXPECT_EQ(a->size(), std::string("shop_admin_password_").size() + 12);
}

// The id is built from the host name, so a test can predict it: node "m" has the id "id-m". Role
// and state are those of a healthy worker; cases that need something else change the result.
swarm::Node MakeNode(std::string host, std::map<std::string, std::string> labels,
                     std::string availability = "active") {
  return {.id = "id-" + host,
          .hostname = host,
          .role = "worker",
          .state = "ready",
          .availability = std::move(availability),
          .labels = std::move(labels)};
}

// The data label marks the one node that keeps the database, and the app label marks the nodes
// that run the application. Several app nodes need a shared sites volume, since a local volume
// exists on one node only.
TEST(SwarmPlanTest, Placement) {
  const std::map<std::string, std::string> data = {{"orvik.data", "true"}};
  const std::map<std::string, std::string> app = {{"orvik.app", "true"}};
  struct Case {
    const char* name;
    std::vector<swarm::Node> nodes;
    bool shared;
    int frontends;
    std::string error_part;  // "" = accepted
    // The id of the node that the deploy still has to label, or empty when the labels are already
    // there. It is compared only for accepted cases.
    std::string label_node;
  };
  // A lone node is the one case where labels are filled in automatically, because there is no
  // choice to make. With more nodes the user must choose, and the error gives the command for it.
  // The drained node has the right label but still does not count, as it accepts no tasks.
  std::vector<Case> cases = {
      {"single unlabelled node is labelled", {MakeNode("m", {})}, false, 1, "", "id-m"},
      {"single labelled node",
       {MakeNode("m", {{"orvik.data", "true"}, {"orvik.app", "true"}})},
       false,
       1,
       "",
       ""},
      {"no labels on many nodes",
       {MakeNode("m", {}), MakeNode("w", {})},
       false,
       1,
       "docker node update --label-add orvik.data=true NODE",
       ""},
      {"app label missing",
       {MakeNode("m", data), MakeNode("w", {})},
       false,
       1,
       "no active node is labelled orvik.app=true",
       ""},
      {"two data nodes",
       {MakeNode("m", data), MakeNode("w", data), MakeNode("x", app)},
       false,
       1,
       "more than one node is labelled orvik.data=true (m, w)",
       ""},
      {"two app nodes without a shared volume",
       {MakeNode("m", data), MakeNode("w", app), MakeNode("x", app)},
       false,
       1,
       "--sites-volume-driver",
       ""},
      {"two app nodes with a shared volume",
       {MakeNode("m", data), MakeNode("w", app), MakeNode("x", app)},
       true,
       2,
       "",
       ""},
      {"a drained app node does not count",
       {MakeNode("m", data), MakeNode("w", app, "drain")},
       false,
       1,
       "no active node is labelled orvik.app=true",
       ""},
      {"more frontends than app nodes",
       {MakeNode("m", data), MakeNode("w", app)},
       false,
       2,
       "at most one runs per app node (1)",
       ""},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure, since the assertions below are shared by all rows.
    SCOPED_TRACE(c.name);
    auto got = swarm::CheckPlacement(c.nodes, c.shared, c.frontends);
    if (c.error_part.empty()) {
      ASSERT_TRUE(got) << got.error().Text();
      EXPECT_EQ(got->label_node, c.label_node);
    } else {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().Text().find(c.error_part), std::string::npos) << got.error().Text();
    }
  }
}

// The last column is the manager status: "Leader" makes a node a manager and an empty one makes it
// a worker. State and availability are turned to lower case. Labels are missing from this listing,
// so MarkLabel adds them from a second one that holds just the ids of matching nodes.
TEST(SwarmClusterTest, NodesFromTheList) {
  std::vector<swarm::Node> nodes = swarm::ParseNodeList(
      "abc\tm\tReady\tActive\tLeader\ndef\tw1\tDown\tDrain\t\nghi\tw2\tReady\tActive\t\n");
  swarm::MarkLabel("def\n", "orvik.app", nodes);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].role, "manager");
  EXPECT_EQ(nodes[1].hostname, "w1");
  EXPECT_EQ(nodes[1].role, "worker");
  EXPECT_EQ(nodes[1].state, "down");
  EXPECT_EQ(nodes[1].availability, "drain");
  EXPECT_TRUE(nodes[1].Has("orvik.app"));
  EXPECT_FALSE(nodes[1].Has("orvik.data"));
  EXPECT_FALSE(nodes[2].Has("orvik.app"));
}

TEST(SwarmClusterTest, SummaryOfTasks) {
  // The service from the stack "other" must not be counted, although it also ends in "_backend".
  std::string services =
      "b1\tshop_backend\t2/2\nc1\tshop_configurator\t0/1\nf1\tshop_frontend\t0/1\n"
      "m1\tshop_mariadb\t1/1\no1\tother_backend\t1/1\n";
  // The third column is the state docker wants and the fourth the state it has. The new frontend
  // task is wanted "Running" but is still "Pending", so it does not count as running. Its error
  // comes from this newest entry and not from the older failed one below it, and the quotes around
  // it are removed.
  std::string tasks =
      "shop_backend.1\tm\tRunning\tRunning 3 minutes ago\t\n"
      "shop_backend.2\tw1\tRunning\tRunning 1 minute ago\t\n"
      "shop_configurator.1\tm\tComplete\tComplete 3 minutes ago\t\n"
      "shop_frontend.1\t\tRunning\tPending 5 seconds ago\t\"no suitable node (scheduling "
      "constraints not satisfied on 3 nodes)\"\n"
      "shop_frontend.1\tw1\tShutdown\tFailed 1 minute ago\ttask: non-zero exit (1)\n"
      "shop_mariadb.1\tdead\tRunning\tRunning 9 minutes ago\t\n";
  std::vector<swarm::Node> nodes = {MakeNode("m", {}), MakeNode("w1", {}), MakeNode("dead", {})};
  // The database's task still says "Running" and its service 1/1, because a lost node can no
  // longer report. The node's own state has to overrule both.
  nodes[2].state = "down";
  auto states = swarm::Summarize("shop", services, swarm::ParseTasks(tasks),
                                 {"frontend", "backend", "mariadb", "configurator"}, nodes);
  ASSERT_EQ(states.size(), 4u);
  // The results follow the order of the requested names, not that of docker's listing, so the
  // indexes below refer to that list.
  EXPECT_EQ(states[0].name, "frontend");
  EXPECT_EQ(states[0].running, 0);
  EXPECT_EQ(states[0].error, "no suitable node (scheduling constraints not satisfied on 3 nodes)");
  EXPECT_EQ(states[1].name, "backend");
  EXPECT_EQ(states[1].running, 2);
  EXPECT_EQ(states[1].nodes, (std::vector<std::string>{"m", "w1"}));
  EXPECT_TRUE(states[1].Ready(false));
  EXPECT_EQ(states[2].running, 0);
  EXPECT_EQ(states[2].error, "node dead is down");
  // The argument tells Ready that the service is a job. A job is ready once its task is complete,
  // even though docker shows 0/1 for it; a normal service needs its replicas running.
  EXPECT_TRUE(states[3].Ready(true));

  // A rolling update under way is not ready whatever the counts; a paused one says why.
  swarm::MarkUpdates(
      "b1\tupdating\tupdate in progress\n"
      "m1\tpaused\tupdate paused due to failure or early termination of task x\nc1\t\n",
      states);
  EXPECT_FALSE(states[1].Ready(false));
  // The reason for the paused update replaces the earlier message about the dead node. The
  // configurator has an empty update state and stays ready.
  EXPECT_EQ(states[2].error,
            "update paused: update paused due to failure or early termination of task x");
  EXPECT_TRUE(states[3].Ready(true));
}

// A manager with one node; every docker call is recorded.
class SwarmDeployTest : public support::TempProject {
 protected:
  // PATH holds nothing but a stub docker, so the check that docker is installed passes on a
  // machine without it. The real calls go to the fake runner and do not reach the stub.
  void SetUp() override {
    env_.Set("PATH", MakeDir("bin"));
    Write("bin/docker", "#!/bin/sh\nexit 0\n", 0755);
    dir_ = SaveProject("shop", Production());
    // What the engine says, read when a command runs, so a test can change it first.
    auto answer = [this](const char* line, std::string SwarmDeployTest::*field, int exit = 0) {
      // The reply is registered with a pointer to the member instead of its text, so the value is
      // read when the command runs. The inner functions copy what they need and stay usable after
      // SetUp has returned.
      deps_.runner.AnswerIf(
          [line](const Command& c) { return c.Line().starts_with(line); },
          [this, field, exit](const Command&) { return FakeRunner::Exit(exit, this->*field); });
    };
    answer("docker info", &SwarmDeployTest::info_);
    answer("docker node ls --format", &SwarmDeployTest::nodes_);
    answer("docker node ls -q --filter node.label=orvik.data", &SwarmDeployTest::data_ids_);
    answer("docker node ls -q --filter node.label=orvik.app", &SwarmDeployTest::app_ids_);
    // The exit code alone says whether a secret exists: 0 for found, 1 for missing.
    deps_.runner.AnswerIf(
        [](const Command& c) { return c.Line().starts_with("docker secret inspect"); },
        [this](const Command&) { return FakeRunner::Exit(secrets_exist_ ? 0 : 1); });
    // These replies are fixed, so the stack and the provisioning job look finished at the first
    // query and a deploy does not have to wait.
    deps_.runner.Respond("docker stack services", FakeRunner::Output(Services()));
    deps_.runner.Respond("docker stack ps", FakeRunner::Output(Tasks()));
    deps_.runner.Respond("docker service ps",
                         FakeRunner::Output("shop_provision.1\tm\tComplete\tComplete 1 "
                                            "second ago\t\n"));
  }

  // The configurator runs once and exits, so docker shows 0/1 for it even after success. Tasks()
  // has to list it as "Complete" to match, or the stack would not look ready.
  static std::string Services() {
    std::string out;
    for (const std::string& s : compose::StackServices()) {
      out += "id-" + s + "\tshop_" + s + (s == "configurator" ? "\t0/1\n" : "\t1/1\n");
    }
    return out;
  }
  static std::string Tasks() {
    std::string out;
    for (const std::string& s : compose::StackServices()) {
      out += "shop_" + s + ".1\tm\t" +
             (s == "configurator" ? "Complete\tComplete 1 second ago\t\n"
                                  : "Running\tRunning 1 second ago\t\n");
    }
    return out;
  }

  Status Deploy(swarm::DeployOptions options = {}) {
    return swarm::Deploy(deps_.Deps(dir_), options);
  }

  fakes::FakeDeps deps_;
  std::string dir_;
  // The starting values describe one active manager without labels or secrets, the state in which
  // a first deploy has the most to do. Tests change them before calling Deploy.
  std::string info_ = "active\ttrue\n";
  std::string nodes_ = "id-m\tm\tReady\tActive\tLeader\n";
  std::string data_ids_;
  std::string app_ids_;
  bool secrets_exist_ = false;
};

// The first deploy has to label the node, create the secrets, start the stack and provision the
// site, in that order. The second one runs against what the first left on disk and must not create
// secrets or provision again.
TEST_F(SwarmDeployTest, SingleNodeDeploysProvisionsOnceAndKeepsPasswordsOffCommandLines) {
  Status st = Deploy();
  ASSERT_TRUE(st) << st.error().Text() << deps_.console.Output();
  std::vector<std::string> docker;
  for (const Command& c : deps_.runner.Commands()) {
    for (const char* secret : {kRoot, kAdmin, kDb}) {
      EXPECT_EQ(c.Line().find(secret), std::string::npos) << c.Line();
    }
    // The password is handed over through standard input, because arguments can be seen in the
    // process list.
    if (c.args.size() >= 2 && c.args[0] == "secret" && c.args[1] == "create") {
      EXPECT_EQ(c.in, Stream::kCapture);
      EXPECT_FALSE(c.input.empty());
    }
    // Each command is shortened to its first two words, such as "secret create". One entry is
    // stored per command, so an index in this list is also valid for the runner's own record,
    // which is used further down.
    docker.push_back(c.args.size() >= 2 ? c.args[0] + " " + c.args[1] : c.Line());
  }
  auto first = [&](const std::string& call) {
    return std::find(docker.begin(), docker.end(), call) - docker.begin();
  };
  // Services wait for a node with the right label and refuse to start without their secrets, so
  // both steps come before the stack. Provisioning needs the running database and comes last.
  EXPECT_LT(first("node update"), first("secret create"));
  EXPECT_LT(first("secret create"), first("stack deploy"));
  EXPECT_LT(first("stack deploy"), first("service create"));
  EXPECT_EQ(std::count(docker.begin(), docker.end(), "secret create"), 3);
  // Every call, in order (the project folder shown as DIR).
  std::string calls;
  for (const Command& c : deps_.runner.Commands()) {
    std::string line = c.Line();
    // The temporary folder has a different name in each run, so it is replaced before the
    // comparison. The loop ends because "DIR" does not contain the folder's path.
    for (size_t at; (at = line.find(dir_)) != std::string::npos;)
      line.replace(at, dir_.size(), "DIR");
    calls += line + "\n";
  }
  ExpectGolden("swarm/first_deploy_calls.txt", calls);
  auto stack = fs::ReadFile(dir_ + "/stack.yml");
  ASSERT_TRUE(stack);
  // The marker is written into the project folder and holds the stack's name. It is what tells the
  // next deploy that the site is already provisioned.
  auto marker = fs::ReadFile(dir_ + "/" + swarm::kSwarmSiteMarker);
  ASSERT_TRUE(marker);
  EXPECT_EQ(*marker, "shop\n");
  auto deploy = deps_.runner.Commands()[first("stack deploy")];
  EXPECT_EQ(deploy.Line(), "docker stack deploy --resolve-image never -c stack.yml shop");
  EXPECT_EQ(deploy.dir, dir_);

  // Again, unchanged: the secrets exist and the site is provisioned.
  secrets_exist_ = true;
  // The runner keeps recording across both deploys, so the second one's commands begin at this
  // index.
  size_t before = deps_.runner.Commands().size();
  ASSERT_TRUE(Deploy());
  for (size_t i = before; i < deps_.runner.Commands().size(); ++i) {
    const Command& c = deps_.runner.Commands()[i];
    ASSERT_GE(c.args.size(), 2u);
    EXPECT_NE(c.args[0] + " " + c.args[1], "secret create");
    EXPECT_NE(c.args[0] + " " + c.args[1], "service create");
  }
  EXPECT_NE(deps_.console.Output().find("skipping provisioning"), std::string::npos);
}

// The cases share one fixture and run in order, so a change made by one stays for the next. That
// is why the second case sets info_ back to an active manager, and why the case with two nodes
// comes last.
TEST_F(SwarmDeployTest, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    swarm::DeployOptions options;
    std::string error_part;
  };
  std::vector<Case> cases = {
      {"not a manager", [&] { info_ = "inactive\tfalse\n"; }, {}, "docker swarm init"},
      {"bad replicas",
       [&] { info_ = "active\ttrue\n"; },
       {.replicas = {"mariadb=2"}},
       "invalid --replicas"},
      {"bad stack name", [] {}, {.stack = "Shop!"}, "invalid stack name"},
      {"volume option without a driver",
       [] {},
       {.sites_volume_opts = {"type=nfs"}},
       "--sites-volume-opt needs --sites-volume-driver"},
      {"two nodes without a registry",
       [&] {
         // Each node has one of the two labels, so the placement is accepted. The refusal then
         // comes from the image: a second node cannot use one that exists on the manager alone.
         nodes_ = "id-m\tm\tReady\tActive\tLeader\nid-w\tw\tReady\tActive\t\n";
         data_ids_ = "id-m\n";
         app_ids_ = "id-w\n";
       },
       {},
       "--registry HOST:PORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    size_t before = deps_.runner.Commands().size();
    Status st = Deploy(c.options);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().Text().find(c.error_part), std::string::npos) << st.error().Text();
    // Reading the engine's state is allowed before a refusal, so "info" and "node" may appear.
    // "node update" is the exception, because it would already have changed a label.
    for (size_t i = before; i < deps_.runner.Commands().size(); ++i) {
      const Command& cmd = deps_.runner.Commands()[i];
      std::string verb = cmd.args.empty() ? "" : cmd.args[0];
      EXPECT_TRUE(verb == "info" || verb == "node") << cmd.Line();
      if (verb == "node") {
        EXPECT_NE(cmd.args[1], "update") << cmd.Line();
      }
    }
    // The stack file must not be left behind either, as it would look like the result of a deploy.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/stack.yml"));
  }
}

TEST(SwarmJobTest, ScriptReadsSecretsAndQuotesValues) {
  config::Config cfg = Production();
  cfg.host_name = "http://it's.example.com";
  cfg.apps = {{.name = "hrms"}, {.name = "custom", .repo = "https://example.com/x.git#main"}};
  std::string script = swarm::ProvisionScript(cfg);
  // The script names the file where swarm mounts the secret and reads it when the job runs. The
  // password itself is therefore in neither the script nor the service's definition.
  EXPECT_NE(script.find("root=$(cat /run/secrets/db_root_password)"), std::string::npos);
  EXPECT_NE(script.find("set-config host_name 'http://it'\\''s.example.com'"), std::string::npos)
      << script;
  // The repository's own branch suffix is bench's; no --branch beside it.
  EXPECT_NE(script.find("bench get-app 'custom' 'https://example.com/x.git#main'"),
            std::string::npos)
      << script;
  for (const char* secret : {kRoot, kAdmin, kDb}) {
    EXPECT_EQ(script.find(secret), std::string::npos);
  }
  // bash reads it: written to a file and checked without running it.
  support::TempDir temp;
  std::string path = temp.Write("job.sh", script);
  // This runs the real bash, not the fake. With -n it parses the script without executing it,
  // which catches a quoting mistake that the text searches would miss.
  EXPECT_TRUE(RealRunner().Run(Command{.program = "/bin/bash", .args = {"-n", path}}));

  // The versioned secret is mounted under its plain name: the source ends in "_x", but the target
  // is "db_root_password", the file the script reads. A new password thus changes the command and
  // leaves the script as it is.
  Command job =
      swarm::JobCommand("/p", cfg,
                        {.stack = "shop",
                         .image = "img:1",
                         .secret_names = {{"db_root_password", "shop_db_root_password_x"}}});
  // A replicated job runs its task to completion once, whereas a normal service would start the
  // script again each time it ended.
  EXPECT_TRUE(job.Line().starts_with(
      "docker service create --detach --mode replicated-job --name shop_provision"))
      << job.Line();
  EXPECT_NE(job.Line().find("--secret source=shop_db_root_password_x,target=db_root_password"),
            std::string::npos);
}

}  // namespace
}  // namespace orvik

/*
 * Turns docker's container listing into a project's status report and checks each stage: parsing
 * the JSON lines, building the site address, merging found containers with declared services, and
 * printing text and JSON. The plain tests feed literal input to the parsing and formatting
 * functions. StatusTest saves a project in a temporary folder and reads it through a fake command
 * runner, so no docker engine takes part. A reply has to be given to the fake before the status is
 * read; afterwards the fake's record shows which commands were run and where.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "site/status.h"
#include "support/fake_deps.h"
#include "support/golden.h"
#include "support/temp_project.h"

namespace orvik::site {
namespace {

using fakes::FakeRunner;

// One line of "docker ps --format '{{json .}}'" as the engine writes it (fields trimmed to those
// that matter, plus one that does not).
std::string PsLine(const std::string& labels, const std::string& state, const std::string& status,
                   const std::string& ports = "") {
  // Building the line with the JSON library gets the quotes inside Command escaped correctly. The
  // closing newline lets a test make a longer listing by adding several results together.
  return nlohmann::json{{"Command", "\"bash\""},
                        {"Labels", labels},
                        {"State", state},
                        {"Status", status},
                        {"Ports", ports}}
             .dump() +
         "\n";
}

// The config_files value holds a comma itself, so splitting the labels at commas leaves a piece,
// "/p/extra.yml", that has no equals sign. The parser has to get past such a piece and still find
// the service.
std::string Labels(const std::string& service) {
  return "com.docker.compose.project=acme,com.docker.compose.service=" + service +
         ",com.docker.compose.project.config_files=/p/compose.yml,/p/extra.yml";
}

TEST(ParseContainersTest, ServiceStateHealthAndPublishedPorts) {
  struct Case {
    std::string lines;
    // Fields left out of an expected state are empty, and the comparison covers them too: a
    // container that is up must have no exit code, and a status without brackets must give no
    // health.
    std::vector<ServiceState> want;
  } cases[] = {
      {PsLine(Labels("frontend"), "running", "Up 2 minutes (healthy)",
              "0.0.0.0:8123->8080/tcp, :::8123->8080/tcp, 9000/tcp"),
       {{.name = "frontend",
         .state = "running",
         .health = "healthy",
         .ports = {"8123->8080/tcp"}}}},
      {PsLine(Labels("mailpit"), "running", "Up 1 second (health: starting)",
              "127.0.0.1:8025->8025/tcp, 0.0.0.0:1025->1025/tcp"),
       {{.name = "mailpit",
         .state = "running",
         .health = "starting",
         .ports = {"127.0.0.1:8025->8025/tcp", "1025->1025/tcp"}}}},
      {PsLine(Labels("configurator"), "exited", "Exited (0) 5 minutes ago"),
       {{.name = "configurator", .state = "exited", .exit = "0"}}},
      {PsLine(Labels("backend"), "running", "Up 3 hours (unhealthy)"),
       {{.name = "backend", .state = "running", .health = "unhealthy"}}},
      // Older engines give no state: it is read from the status text.
      {PsLine(Labels("redis"), "", "Exited (137) 1 hour ago"),
       {{.name = "redis", .state = "exited", .exit = "137"}}},
      {PsLine(Labels("redis"), "", "Up 1 hour"), {{.name = "redis", .state = "running"}}},
      // One-off containers, containers without the service label, and lines that are not
      // objects are no services of the stack.
      {PsLine(Labels("backend") + ",com.docker.compose.oneoff=True", "running", "Up 1 second") +
           PsLine("com.docker.compose.project=acme", "running", "Up") + "not json\n[1]\n\n",
       {}},
      // Sorted by service, replicas kept.
      {PsLine(Labels("queue-short"), "running", "Up") + PsLine(Labels("backend"), "running", "Up") +
           PsLine(Labels("queue-short"), "exited", "Exited (1) 2 seconds ago"),
       {{.name = "backend", .state = "running"},
        {.name = "queue-short", .state = "running"},
        {.name = "queue-short", .state = "exited", .exit = "1"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseContainers(c.lines), c.want) << c.lines;
  }
}

TEST(SiteURLTest, HostNameAndPort) {
  struct Case {
    std::string host_name;
    int port;
    std::string url;
  } cases[] = {
      {"", 8123, "http://localhost:8123"},
      {"http://localhost:8123", 8123, "http://localhost:8123"},
      {"http://acme.local:9000", 8123, "http://acme.local:9000"},
      {"https://erp.acme.com", 8123, "https://erp.acme.com:8123"},
      {"erp.acme.com", 8080, "http://erp.acme.com:8080"},
      {"http://erp.acme.com/desk", 8080, "http://erp.acme.com:8080/desk"},
      {"http://[::1]", 8080, "http://[::1]:8080"},
      {"http://[::1]:9000", 8080, "http://[::1]:9000"},
      {"http://acme.local", 0, "http://acme.local"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SiteURL(c.host_name, c.port), c.url) << c.host_name << " " << c.port;
  }
}

// A production project saved as `orvik new` saves one: its compose.yml declares the services.
class StatusTest : public support::TempProject {
 protected:
  void SetUp() override {
    // The host name has no port, so the expected address shows that the configured 8123 reaches
    // SiteURL.
    project_ = SaveProject("Acme Co", config::Config{.company = "Acme",
                                                     .host_name = "http://acme.local",
                                                     .port = 8123,
                                                     .environment = "production"});
  }
  Result<StackStatus> Read() { return ReadStatus(fake_.Deps(project_)); }
  // The same text serves as the expected command and as the key for a canned reply, so a change to
  // the command's arguments has to be repeated here.
  static std::string PsCommand() {
    // The Compose project name is the folder's, lower case, without the blank.
    return "docker ps -a --filter label=com.docker.compose.project=acmeco --format {{json .}}";
  }

  std::string project_;
  fakes::FakeDeps fake_;
};

TEST_F(StatusTest, AStoppedStackListsEveryDeclaredServiceAsNotRunning) {
  auto status = Read();
  ASSERT_TRUE(status) << status.error().Text();
  // Comparing the whole list proves that one docker call is enough for a status.
  EXPECT_EQ(fake_.runner.Lines(), std::vector<std::string>{PsCommand()});
  EXPECT_EQ(fake_.runner.Commands()[0].dir, project_);
  EXPECT_EQ(status->project, "Acme Co");
  EXPECT_EQ(status->url, "http://acme.local:8123");
  EXPECT_FALSE(status->site_initialized);
  std::vector<std::string> names;
  for (const auto& s : status->services) {
    names.push_back(s.name);
    EXPECT_EQ(s.state, "not running");
  }
  // The names come back in alphabetical order, which the next test relies on when it looks up
  // services by index.
  EXPECT_EQ(names, (std::vector<std::string>{"backend", "configurator", "frontend", "mariadb",
                                             "queue-long", "queue-short", "redis", "scheduler",
                                             "websocket"}));
}

// Nine services are declared. The frontend container fills the frontend row instead of adding one,
// and old-worker, which compose.yml does not declare, is appended, giving ten rows. It stands last
// although its name sorts before "queue-long".
TEST_F(StatusTest, ContainersTakeTheirServicesPlaceAndUndeclaredOnesFollow) {
  // The presence of this file inside the project folder is what makes the site count as
  // initialised.
  Write("Acme Co/.site-initialized", "1");
  fake_.runner.Respond(
      PsCommand(), FakeRunner::Output(PsLine(Labels("old-worker"), "exited", "Exited (0) 1 day") +
                                      PsLine(Labels("frontend"), "running", "Up 1 hour",
                                             "0.0.0.0:8123->8080/tcp")));
  auto status = Read();
  ASSERT_TRUE(status) << status.error().Text();
  EXPECT_TRUE(status->site_initialized);
  ASSERT_EQ(status->services.size(), 10u);
  EXPECT_EQ(status->services[1], (ServiceState{.name = "configurator", .state = "not running"}));
  EXPECT_EQ(status->services[2],
            (ServiceState{.name = "frontend", .state = "running", .ports = {"8123->8080/tcp"}}));
  EXPECT_EQ(status->services[9].name, "old-worker");
}

// Only the first line of docker's error output is quoted, so "more" in the second case must not
// appear. A daemon that cannot be reached gets its own advice; another failure is reported as a
// plain "docker ps failed".
TEST_F(StatusTest, FailuresSayWhatToDo) {
  struct Case {
    FakeRunner::Reply reply;
    std::string error;
  } cases[] = {
      {FakeRunner::NotFound("docker"), "docker not found in PATH (install Docker, then try again)"},
      {FakeRunner::Exit(1, "",
                        "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is "
                        "the docker daemon running?\nmore\n"),
       "cannot reach the Docker engine (is it running? start it, then try again): Cannot "
       "connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon "
       "running?: exit status 1"},
      {FakeRunner::Exit(1, "", "permission denied while trying to connect\n"),
       "docker ps failed: permission denied while trying to connect: exit status 1"},
  };
  for (const auto& c : cases) {
    // A new fake for each case keeps one case's queued reply and recorded commands out of the
    // next.
    fakes::FakeDeps fake;
    fake.runner.Next(c.reply);
    auto status = ReadStatus(fake.Deps(project_));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Text(), c.error);
  }
  // No configuration: docker is not asked.
  fakes::FakeDeps fake;
  auto status = ReadStatus(fake.Deps(MakeDir("empty")));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "no configuration found: file does not exist");
  EXPECT_TRUE(fake.runner.Lines().empty());
}

TEST(StatusFormsTest, TableAndJSONMatchGoldenFiles) {
  const StackStatus status{
      .project = "acme",
      .url = "http://acme.local:8123",
      .site_initialized = true,
      .services = {{.name = "backend", .state = "running", .health = "healthy"},
                   {.name = "configurator", .state = "exited", .exit = "0"},
                   {.name = "frontend",
                    .state = "running",
                    .ports = {"8123->8080/tcp", "127.0.0.1:9000->9000/tcp"}},
                   {.name = "scheduler", .state = "not running"}}};
  support::ExpectGolden("site/status.txt", StatusText(status));
  const std::string json = StatusJSON(status);
  support::ExpectGolden("site/status.json", json);
  // The golden file fixes the layout; this separately proves that the output parses as JSON, even
  // if the golden file is regenerated with a mistake.
  EXPECT_TRUE(nlohmann::json::accept(json));

  // The copy differs in one flag, so the changed "Site:" line can come from nothing else.
  StackStatus fresh = status;
  fresh.site_initialized = false;
  EXPECT_TRUE(
      StatusText(fresh).starts_with("Project: acme\nURL:     http://acme.local:8123\n"
                                    "Site:    not initialised (run 'orvik run' to set it up)\n"));
}

}  // namespace
}  // namespace orvik::site

/*
 * Runs the project doctor against a scripted docker, a scripted HTTP client and a real temporary
 * project folder, and checks the verdict, message and hint of its checks. A scenario starts out
 * healthy; a test changes its files, container states or answers, and the script is then installed
 * and the diagnosis run. Rules added earlier win, so faults are registered before the healthy
 * script. Further tests compare the JSON and text forms with the report, and use a meeting point
 * between threads to prove that independent checks overlap.
 */
#include "site/doctor.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compose/build_context.h"
#include "config/registry.h"
#include "platform/exit.h"
#include "site/status.h"
#include "store/project_files.h"
#include "support/fake_deps.h"
#include "support/temp_project.h"

namespace orvik::site {
namespace {

using fakes::FakeRunner;

// An unusual value, so that finding it in an argument or in the output can only mean that the
// password leaked.
constexpr const char* kRootPassword = "root-secret-4711";

// A listening socket on a port the system picked: a port held by "another program".
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which asks the system to pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof address;
    // The calls run in this order and stop at the first failure. getsockname comes last because it
    // replaces the 0 in address with the port actually given.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "cannot listen";
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { Close(); }
  // Can be called more than once: the descriptor is set to -1, so the destructor does not close it
  // again after an early Close.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// One line of the stack's "docker inspect --format ..." as the doctor asks for it.
struct Box {
  // The defaults describe a healthy service that publishes no ports, so a test sets just the
  // fields it wants to differ.
  std::string service;
  std::string state = "running";
  int restarts = 0;
  int exit_code = 0;
  std::string ports = "{}";
};

// A healthy production project: written context, marker, a running stack whose frontend publishes
// the configured port, a database that accepts the password, a site, HTTP answering. Each
// scenario has its own folder and environment, so a table can make one per case.
class Scenario {
 public:
  Scenario() {
    // Points the configuration folder into the temporary one, so the registry that tests save
    // stays apart from the user's own.
    env_.Set("XDG_CONFIG_HOME", temp_.Path("config"));
    env_.Set("PATH", temp_.MakeDir("bin"));  // no bench here: the site tools run in the container
    // Opened just to learn a free port and closed again at once, so that nothing listens on it
    // when the doctor looks.
    Listener probe;
    port_ = probe.port();
    probe.Close();
    Save("production");
  }

  // Writes the project again from port_ and the given environment and rebuilds the boxes from
  // scratch. A caller that changes the port sets port_ first, and changes boxes only afterwards.
  void Save(const std::string& environment) {
    project_ = temp_.MakeDir("acme");
    config::Config cfg{.company = "Acme",
                       .host_name = "http://acme.local",
                       .port = port_,
                       .environment = environment,
                       .db_root_password = kRootPassword};
    Status saved = store::SaveConfig(project_, cfg);
    ASSERT_TRUE(saved) << saved.error().Text();
    ASSERT_TRUE(compose::WriteEmbeddedDir(project_));
    temp_.Write("acme/.site-initialized", "1");
    // The boxes follow the services that the project declares, so the scripted stack matches the
    // environment just saved.
    auto declared = DeclaredServices(project_);
    ASSERT_TRUE(declared);
    boxes_.clear();
    for (const auto& service : *declared) {
      Box box{.service = service};
      // An exited configurator with code 0 belongs to the healthy stack; the first test expects
      // the stack check to pass with it.
      if (service == "configurator") box.state = "exited";
      if (service == "frontend") box.ports = Published(port_);
      boxes_.push_back(box);
    }
  }

  // Builds the JSON form of a port list in which the container's port 8080 is reachable on the
  // given host port.
  static std::string Published(int port) {
    return "{\"8080/tcp\":[{\"HostIp\":\"0.0.0.0\",\"HostPort\":\"" + std::to_string(port) +
           "\"}]}";
  }

  // Adds a running box when the service has none yet. The reference points into boxes_, so a later
  // addition or Save can invalidate it.
  Box& BoxOf(const std::string& service) {
    for (Box& box : boxes_) {
      if (box.service == service) return box;
    }
    boxes_.push_back({.service = service});
    return boxes_.back();
  }

  // The scripted docker and HTTP; rules added before this call win.
  void Script() {
    auto& r = fake_.runner;
    r.Respond("docker compose version", FakeRunner::Output("Docker Compose version v2.29.1\n"));
    r.Respond("docker info", FakeRunner::Output("27.3.1\t" + temp_.MakeDir("docker-root") + "\n"));
    // Both answers come from the same boxes, so the ids listed by docker ps match the inspected
    // lines. A line has seven fields separated by tabs: id, service, one left empty, state,
    // restarts, exit code and ports.
    std::string ids, lines;
    for (const Box& box : boxes_) {
      ids += "id-" + box.service + "\n";
      lines += "id-" + box.service + "\t" + box.service + "\t\t" + box.state + "\t" +
               std::to_string(box.restarts) + "\t" + std::to_string(box.exit_code) + "\t" +
               box.ports + "\n";
    }
    r.Respond("docker ps -a -q", FakeRunner::Output(ids));
    r.Respond("docker inspect", FakeRunner::Output(lines));
    r.Respond("docker compose exec -T -e MYSQL_PWD backend mariadb-admin ping",
              FakeRunner::Output("mysqld is alive\n"));
    r.Respond("docker compose exec -T backend cat sites/frontend/site_config.json",
              FakeRunner::Output(site_config_));
    // The lambda keeps this and reads ping_status_ when a request arrives, so a later change of
    // the status still takes effect.
    fake_.http.answer = [this](const fakes::FakeHttp::Request& request) -> Result<http::Response> {
      if (request.url.find("/api/method/ping") != std::string::npos) {
        return http::Response{.status_code = ping_status_,
                              .status_text = std::to_string(ping_status_)};
      }
      // A 400 for the remaining URL belongs to the healthy case as well: the first test expects
      // both http and socketio to be ok.
      return http::Response{.status_code = 400, .status_text = "400 Bad Request"};
    };
  }

  // The script is installed here, at the last moment, so that it reflects the changes a test has
  // made to the boxes, the port and the site configuration.
  DoctorReport Diagnosis(const DoctorOptions& options = {}) {
    Script();
    return Diagnose(fake_.Deps(project_), options);
  }

  // Declared first and so destroyed last: the environment, the listener and the fakes are gone
  // before the temporary folder is.
  support::TempDir temp_;
  fakes::EnvScope env_;
  int port_ = 0;
  std::string project_;
  std::vector<Box> boxes_;
  std::string site_config_ = "{\"db_name\": \"_abc\", \"db_password\": \"x\"}";
  long ping_status_ = 200;
  // Holds a port for as long as the scenario lives, for the case in which another program occupies
  // it.
  std::optional<Listener> holder_;
  fakes::FakeDeps fake_;
};

// Inheriting from Scenario lets test bodies use its members directly, while the table of faults
// creates separate scenarios.
class DoctorTest : public ::testing::Test, public Scenario {};

std::string Dump(const DoctorReport& report) { return DoctorText(report); }

TEST_F(DoctorTest, AHealthyProjectPassesEveryCheckWithoutPrintingSecrets) {
  DoctorReport report = Diagnosis();
  // The report must hold one entry per known id in the same order, including the skipped ones.
  ASSERT_EQ(report.checks.size(), DoctorCheckIds().size());
  for (size_t i = 0; i < report.checks.size(); ++i) {
    const Check& check = report.checks[i];
    EXPECT_EQ(check.id, DoctorCheckIds()[i]);
    // Neither applies here: github needs the online option, and the apps folder is checked in the
    // local environment, as the last fault case shows.
    if (check.id == "github" || check.id == "apps_folder") {
      EXPECT_EQ(check.verdict, Verdict::kSkipped) << check.id;
    } else {
      EXPECT_EQ(check.verdict, Verdict::kOk) << check.id << ": " << check.message;
    }
  }
  EXPECT_EQ(report.project, "acme");
  EXPECT_EQ(report.Find("port")->message,
            "port " + std::to_string(port_) + " is served by this project's frontend");
  // The password reached the probe through its environment only.
  for (const Command& command : fake_.runner.Commands()) {
    for (const std::string& arg : command.args)
      EXPECT_EQ(arg.find(kRootPassword), std::string::npos);
  }
  EXPECT_EQ(Dump(report).find(kRootPassword), std::string::npos);
  // HTTP goes to this machine's port with the configured host's name.
  ASSERT_EQ(fake_.http.requests.size(), 2u);
  for (const auto& request : fake_.http.requests) {
    EXPECT_TRUE(request.url.starts_with("http://127.0.0.1:" + std::to_string(port_) + "/"));
    EXPECT_EQ(request.options.headers, std::vector<std::string>{"Host: acme.local"});
  }
  // Skipped checks do not count as failures, so the run as a whole succeeds.
  Status status = RunDoctor(fake_.Deps(project_), false);
  EXPECT_TRUE(status);
}

// Each case breaks one thing; its check gets the verdict and hint, the checks it makes
// meaningless are skipped, and the run fails exactly when a verdict is a failure.
TEST_F(DoctorTest, EachFaultIsReportedWithWhatToDo) {
  struct Case {
    const char* name;
    std::function<void(Scenario&)> arrange;
    const char* id;
    Verdict verdict;
    const char* says;  // in the message or the hint
    std::vector<std::string> skipped;
  };
  // These lists name the checks that lose their meaning when a lower layer fails: without the
  // engine nothing about the stack can be asked, and without docker the compose and engine checks
  // fall away too.
  const std::vector<std::string> stack_checks = {"stack",     "database", "site",
                                                 "scheduler", "http",     "socketio"};
  std::vector<std::string> docker_checks = {"compose", "engine"};
  docker_checks.insert(docker_checks.end(), stack_checks.begin(), stack_checks.end());
  // Arrange runs before Script, so an answer registered in a case takes the place of the healthy
  // one. A short rule such as "docker" therefore covers all the docker commands at once.
  const std::vector<Case> cases = {
      {"docker missing",
       [](Scenario& t) { t.fake_.runner.Respond("docker", FakeRunner::NotFound("docker")); },
       "docker", Verdict::kFailure, "install Docker", docker_checks},
      {"engine down",
       [](Scenario& t) {
         t.fake_.runner.Respond(
             "docker info", FakeRunner::Exit(1, "\t\n",
                                             "Cannot connect to the Docker daemon at "
                                             "unix:///var/run/docker.sock. Is the docker daemon "
                                             "running?\n"));
       },
       "engine", Verdict::kFailure, "start the Docker engine", stack_checks},
      {"no Compose plug-in",
       [](Scenario& t) {
         // The containers can still be inspected without the plug-in, so the stack and http checks
         // go on. The three skipped ones depend on docker compose exec.
         t.fake_.runner.Respond(
             "docker compose version",
             FakeRunner::Exit(1, "", "docker: 'compose' is not a docker command.\n"));
       },
       "compose",
       Verdict::kFailure,
       "install the Docker Compose plug-in",
       {"database", "site", "scheduler"}},
      {"stale build context",
       [](Scenario& t) { t.temp_.Write("acme/Dockerfile", "FROM elsewhere\n"); },
       "build_context",
       Verdict::kWarning,
       "run `orvik run`",
       {}},
      {"same base name",
       [](Scenario& t) {
         config::Registry registry;
         // Another folder with the same last part, acme. It is registered on a different port, so
         // that the port check has nothing to add.
         registry.Put({.name = "acme", .path = t.temp_.MakeDir("other/acme"), .port = 9999});
         ASSERT_TRUE(config::SaveRegistry(registry));
       },
       "project_name",
       Verdict::kFailure,
       "other/acme",
       {}},
      {"port held by another program",
       [](Scenario& t) {
         // The order matters: the listener supplies the port, Save writes it to the configuration
         // and rebuilds the boxes with the frontend publishing it, and only then is that
         // publication removed.
         t.holder_.emplace();
         t.port_ = t.holder_->port();
         t.Save("production");
         t.BoxOf("frontend").ports = "{}";
       },
       "port",
       Verdict::kFailure,
       "in use by another program",
       {}},
      {"port free but registered by another project",
       [](Scenario& t) {
         config::Registry registry;
         registry.Put({.name = "shop", .path = t.temp_.MakeDir("shop"), .port = t.port_});
         ASSERT_TRUE(config::SaveRegistry(registry));
         // Nothing listens on the port and the stack does not publish it, so the other project's
         // registration is the one thing left to warn about.
         t.BoxOf("frontend").ports = "{}";
       },
       "port",
       Verdict::kWarning,
       "/shop is registered on it too",
       {}},
      {"restart loop",
       [](Scenario& t) {
         t.BoxOf("backend").state = "restarting";
         t.BoxOf("backend").restarts = 7;
         // The useful line arrives on the error stream with an empty line behind it, and the
         // report must still quote it. The container id is the one that Script builds from the
         // service name.
         t.fake_.runner.Respond(
             "docker logs --tail 5 id-backend",
             FakeRunner::Output("booting\n",
                                "Traceback\nModuleNotFoundError: No module named 'hrms'\n\n"));
       },
       "stack",
       Verdict::kFailure,
       "No module named 'hrms'",
       {"database", "site"}},
      {"a service stopped",
       [](Scenario& t) { t.BoxOf("mariadb").state = "exited"; },
       "stack",
       Verdict::kFailure,
       "not running: mariadb",
       {"database"}},
      {"no containers",
       [](Scenario& t) { t.boxes_.clear(); },
       "stack",
       Verdict::kFailure,
       "run `orvik run`",
       {"database", "site", "scheduler", "http", "socketio"}},
      {"database refuses the password",
       [](Scenario& t) {
         t.fake_.runner.Respond(
             "docker compose exec -T -e MYSQL_PWD backend mariadb-admin",
             FakeRunner::Exit(1, "",
                              "mariadb-admin: connect to server at 'mariadb' failed\nerror: "
                              "'Access denied for user 'root'@'172.18.0.5' (using password: "
                              "YES)'\n"));
       },
       "database",
       Verdict::kFailure,
       "run `orvik run` and accept recreating",
       {}},
      {"marker without a site",
       [](Scenario& t) {
         // Save has written the marker, so the project claims to have a site whose configuration
         // cannot be read. The scheduler's state is read from the same file, which is why that
         // check is skipped.
         t.fake_.runner.Respond(
             "docker compose exec -T backend cat",
             FakeRunner::Exit(1, "",
                              "cat: sites/frontend/site_config.json: No such file or directory\n"));
       },
       "site",
       Verdict::kFailure,
       "remove .site-initialized",
       {"scheduler"}},
      {"site without the marker",
       [](Scenario& t) { ::unlink(t.temp_.Path("acme/.site-initialized").c_str()); },
       "site",
       Verdict::kWarning,
       "touch .site-initialized",
       {}},
      {"scheduler paused",
       [](Scenario& t) { t.site_config_ = "{\"pause_scheduler\": 1}"; },
       "scheduler",
       Verdict::kWarning,
       "scheduler resume",
       {}},
      {"ping not 200",
       [](Scenario& t) { t.ping_status_ = 502; },
       "http",
       Verdict::kFailure,
       "orvik logs frontend backend",
       {}},
      {"apps folder not writable",
       [](Scenario& t) {
         // The local environment makes the doctor look at the apps folder, and mode 0555 takes
         // away the right to write to it.
         t.Save("local");
         ::chmod(t.temp_.MakeDir("acme/apps").c_str(), 0555);
       },
       "apps_folder",
       Verdict::kFailure,
       "chown",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario t;  // every case starts from a healthy project of its own
    c.arrange(t);
    DoctorReport report = t.Diagnosis();
    const Check* check = report.Find(c.id);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->verdict, c.verdict) << Dump(report);
    // Message and hint are joined, so a case need not say which of the two holds its text.
    EXPECT_NE((check->message + " " + check->hint).find(c.says), std::string::npos) << Dump(report);
    if (c.verdict != Verdict::kOk) {
      EXPECT_FALSE(check->hint.empty());
    }
    for (const std::string& id : c.skipped) {
      EXPECT_EQ(report.Find(id)->verdict, Verdict::kSkipped) << id << "\n" << Dump(report);
    }
    // Nothing else went wrong.
    for (const Check& other : report.checks) {
      // A warning or failure in a check other than the case's own is an error, so a fault may not
      // spill over into unrelated verdicts.
      if (other.id == c.id || other.verdict == Verdict::kOk || other.verdict == Verdict::kSkipped)
        continue;
      ADD_FAILURE() << "also " << other.id << ": " << other.message;
    }
    // A warning alone must leave the run successful.
    EXPECT_EQ(report.Failed(), c.verdict == Verdict::kFailure);
    // Gives back the right to write before the scenario and its temporary folder go out of scope.
    if (c.id == std::string("apps_folder")) ::chmod(t.temp_.Path("acme/apps").c_str(), 0755);
  }
}

TEST_F(DoctorTest, TheExitStatusAndTheJSONCarryTheSameVerdicts) {
  // Set before Script runs, this breaks the http check, so the run must ask for exit status 1.
  ping_status_ = 503;
  Script();
  Status status = RunDoctor(fake_.Deps(project_), /*json=*/true);
  ASSERT_FALSE(status);
  EXPECT_EQ(RequestedExit(status.error()), 1);
  // Parsing the whole console output also proves that nothing but the JSON document was printed.
  auto document = nlohmann::json::parse(fake_.console.Output());
  EXPECT_EQ(document["project"], "acme");
  // A second diagnosis against the same script gives the report to compare with; the two agree
  // because the fakes still answer alike.
  DoctorReport report = Diagnose(fake_.Deps(project_));
  ASSERT_EQ(document["checks"].size(), report.checks.size());
  const std::map<Verdict, std::string> words = {{Verdict::kOk, "ok"},
                                                {Verdict::kWarning, "warning"},
                                                {Verdict::kFailure, "failure"},
                                                {Verdict::kSkipped, "skipped"}};
  for (size_t i = 0; i < report.checks.size(); ++i) {
    const auto& item = document["checks"][i];
    EXPECT_EQ(item["id"], report.checks[i].id);
    EXPECT_EQ(item["status"], words.at(report.checks[i].verdict));
    EXPECT_EQ(item["message"], report.checks[i].message);
    EXPECT_EQ(item["hint"], report.checks[i].hint);
  }
  EXPECT_EQ(report.Find("http")->verdict, Verdict::kFailure);
  EXPECT_EQ(fake_.console.Output().find(kRootPassword), std::string::npos);
}

TEST_F(DoctorTest, TextFormMarksEachVerdictAndPutsHintsUnderneath) {
  // Built by hand, so the layout is tested without running a check. Two entries have no hint and
  // must therefore take up one line each.
  DoctorReport report{
      .project = "acme",
      .checks = {{.id = "docker", .verdict = Verdict::kOk, .message = "docker found"},
                 {.id = "port",
                  .verdict = Verdict::kFailure,
                  .message = "port 8080 is in use by another program",
                  .hint = "stop what holds it"},
                 {.id = "disk",
                  .verdict = Verdict::kWarning,
                  .message = "low disk space",
                  .hint = "free some"},
                 {.id = "github",
                  .verdict = Verdict::kSkipped,
                  .message = "skipped (only with --online)"}}};
  EXPECT_EQ(DoctorText(report),
            "✓ docker: docker found\n"
            "✗ port: port 8080 is in use by another program\n"
            "    → stop what holds it\n"
            "! disk: low disk space\n"
            "    → free some\n"
            "· github: skipped (only with --online)\n"
            "\n1 ok, 1 warning, 1 failure, 1 skipped\n");
}

TEST_F(DoctorTest, LowDiskAndTheGitHubTokenFollowTheirOptions) {
  struct Case {
    DoctorOptions options;
    const char* id;
    Verdict verdict;
  };
  // The largest 64-bit number as the minimum makes the free space of any real disk too small.
  // Being online without a function to check the token still skips github; with one, its result
  // decides between ok and failure.
  const std::vector<Case> cases = {
      {{.min_free_bytes = ~std::uint64_t{0}}, "disk", Verdict::kWarning},
      {{.online = true}, "github", Verdict::kSkipped},
      {{.online = true, .check_github_token = [] { return Ok(); }}, "github", Verdict::kOk},
      {{.online = true,
        .check_github_token = [] { return Status(Fail("GitHub API returned status 401")); }},
       "github",
       Verdict::kFailure},
  };
  Script();
  for (const Case& c : cases) {
    DoctorReport report = Diagnose(fake_.Deps(project_), c.options);
    EXPECT_EQ(report.Find(c.id)->verdict, c.verdict) << Dump(report);
  }
}

// Two calls that each wait for the other to begin: run one after the other, neither would see
// the other and both would give up (the wait is only a guard against a hang).
class Rendezvous {
 public:
  // Returns true once two different names have arrived. The names form a set, so the same caller
  // arriving twice counts once. They are not cleared, so a caller arriving after the meeting
  // passes straight through.
  bool Arrive(const std::string& who) {
    std::unique_lock lock(mutex_);
    arrived_.insert(who);
    changed_.notify_all();
    // The condition is tested before waiting too, so the second caller does not depend on a
    // notification sent before it came.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_.size() >= 2; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> arrived_;
};

TEST_F(DoctorTest, IndependentChecksRunAtTheSameTime) {
  Rendezvous docker_calls, stack_checks;
  // The checks run on different threads, hence the atomics. The last flag starts as true because
  // HTTP is called more than once: any call that misses the meeting clears it, and a later one
  // cannot hide that.
  std::atomic<bool> met[4] = {false, false, false, true};
  // The returned answer keeps references to the meeting point and the flag, so both have to
  // outlive the diagnosis.
  auto meeting = [](Rendezvous& at, const std::string& who, std::atomic<bool>& seen,
                    const FakeRunner::Reply& reply) {
    return [&at, who, &seen, reply](const Command&) {
      seen = at.Arrive(who);
      return reply;
    };
  };
  auto line_is = [](const std::string& prefix) {
    return [prefix](const Command& c) { return c.Line().starts_with(prefix); };
  };
  // Registered before Script, so that these win over its immediate answers.
  fake_.runner.AnswerIf(line_is("docker compose version"),
                        meeting(docker_calls, "compose", met[0],
                                FakeRunner::Output("Docker Compose version v2.29.1\n")));
  fake_.runner.AnswerIf(line_is("docker info"), meeting(docker_calls, "info", met[1],
                                                        FakeRunner::Output("27.3.1\t/nowhere\n")));
  fake_.runner.AnswerIf(line_is("docker compose exec -T -e MYSQL_PWD"),
                        meeting(stack_checks, "database", met[2], FakeRunner::Output("alive\n")));
  Script();
  // Assigned after Script, which would otherwise overwrite it. All HTTP calls arrive under one
  // name, so two of them cannot complete the meeting without the database check.
  fake_.http.answer = [&](const fakes::FakeHttp::Request&) -> Result<http::Response> {
    if (!stack_checks.Arrive("http")) met[3] = false;
    return http::Response{.status_code = 200, .status_text = "200 OK"};
  };
  DoctorReport report = Diagnose(fake_.Deps(project_));
  EXPECT_TRUE(met[0] && met[1]) << "docker compose version and docker info ran one after the other";
  EXPECT_TRUE(met[2] && met[3]) << "the database and HTTP checks ran one after the other";
  EXPECT_FALSE(report.Failed()) << Dump(report);
}

}  // namespace
}  // namespace orvik::site

#include "routing/routing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "support/scoped_env.h"
#include "support/temp_project.h"

namespace orvik::routing {
namespace {

namespace stdfs = std::filesystem;
using Words = std::vector<std::string>;

using fakes::ScopedEnv;

// A temporary PATH of two folders: "bench-bin" (holds a bench only when asked) and "docker-bin"
// (holds a fake docker only when asked); both run-mode variables start unset.
class RoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path();
    bench_bin_ = root_ + "/bench-bin";
    docker_bin_ = root_ + "/docker-bin";
    stdfs::create_directories(bench_bin_);
    stdfs::create_directories(docker_bin_);
    path_.Set((bench_bin_ + ":" + docker_bin_).c_str());
  }

  void InstallBench() { ASSERT_TRUE(fs::WriteFile(bench_bin_ + "/bench", "#!/bin/sh\n", 0755)); }
  void InstallDocker() { ASSERT_TRUE(fs::WriteFile(DockerPath(), kDockerScript, 0755)); }
  std::string DockerPath() const { return docker_bin_ + "/docker"; }

  static constexpr const char* kDockerScript = "#!/bin/sh\necho \"docker $*\" >>\"$LOG\"\n";
  support::TempDir dir_;
  std::string root_, bench_bin_, docker_bin_;
  ScopedEnv path_{"PATH", nullptr};
  ScopedEnv mock_{"MOCK_LOG_PATH", nullptr};
  ScopedEnv dry_run_{"ORVIK_DRY_RUN", nullptr};
};

TEST_F(RoutingTest, RunModesAreReadFromTheirVariables) {
  struct Case {
    const char* value;
    bool dry_run;
    bool simulation;
  } cases[] = {
      {nullptr, false, false}, {"", false, false}, {"1", true, true},   {"true", false, true},
      {"yes", false, true},    {"0", false, true}, {" 1", false, true}, {"/tmp/log", false, true},
  };
  for (const auto& c : cases) {
    dry_run_.Set(c.value);
    mock_.Set(c.value);
    RunModes modes = ReadRunModes();
    EXPECT_EQ(modes.dry_run, c.dry_run) << (c.value ? c.value : "unset");
    EXPECT_EQ(modes.simulation, c.simulation) << (c.value ? c.value : "unset");
  }
}

TEST(RoutingBuildersTest, BuildersArePureFunctionsOfTheRoute) {
  enum Builder { kBench, kInteractive, kGeneric };
  const Words migrate{"--site", "frontend", "migrate"};
  const Words console{"--site", "frontend", "console"};
  const Words link{"ln", "-s", "-f", "frontend", "sites/old.site"};
  const Command host_link{.program = "ln", .args = {"-s", "-f", "frontend", "sites/old.site"}};
  struct Case {
    Route route;
    Builder builder;
    Words words;
    Command want;
  } cases[] = {
      {Route::kHost, kBench, migrate, {.program = "bench", .args = migrate}},
      {Route::kHost, kInteractive, console, {.program = "bench", .args = console}},
      {Route::kHost, kGeneric, link, host_link},
      {Route::kSimulation, kBench, migrate, {.program = "bench", .args = migrate}},
      {Route::kSimulation, kInteractive, console, {.program = "bench", .args = console}},
      {Route::kSimulation, kGeneric, link, host_link},
      {Route::kContainer,
       kBench,
       migrate,
       {.program = "docker",
        .args = {"compose", "exec", "-T", "backend", "bench", "--site", "frontend", "migrate"}}},
      {Route::kContainer,
       kInteractive,
       console,
       {.program = "docker",
        .args = {"compose", "exec", "backend", "bench", "--site", "frontend", "console"}}},
      {Route::kContainer,
       kGeneric,
       link,
       {.program = "docker",
        .args = {"compose", "exec", "-T", "backend", "ln", "-s", "-f", "frontend",
                 "sites/old.site"}}},
  };
  for (const auto& c : cases) {
    Command got =
        c.builder == kGeneric
            ? GenericCommand(c.route, "/projects/shop", c.words)
            : BenchCommand(c.route, c.builder == kBench ? Terminal::kNone : Terminal::kAllocated,
                           "/projects/shop", c.words);
    Command want = c.want;
    want.dir = "/projects/shop";
    EXPECT_EQ(got, want) << static_cast<int>(c.route) << " " << c.builder << ": " << got.Line();
  }
}

TEST_F(RoutingTest, TheRouteFollowsTheModesAndABenchOnPath) {
  struct Case {
    const char* name;
    bool bench;
    const char* mock_log;
    Route want;
  } cases[] = {
      {"bench here", true, nullptr, Route::kHost},
      {"container", false, nullptr, Route::kContainer},
      {"container, empty MOCK_LOG_PATH", false, "", Route::kContainer},
      {"simulation", false, "/tmp/mock.log", Route::kSimulation},
      {"simulation wins over a bench here", true, "x", Route::kSimulation},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(bench_bin_ + "/bench");
    if (c.bench) InstallBench();
    mock_.Set(c.mock_log);
    EXPECT_EQ(RouteFor(ReadRunModes()), c.want) << c.name;
  }
}

TEST_F(RoutingTest, ServiceListsAndDryRunLines) {
  EXPECT_EQ(AppServices(),
            (Words{"backend", "websocket", "queue-short", "queue-long", "scheduler"}));
  EXPECT_EQ(DryRunLine(Command{.program = "docker", .args = {"compose", "restart", "frontend"}}),
            "[Dry-Run] docker compose restart frontend");
}

TEST_F(RoutingTest, MockBenchInjectorCopiesDockerOnlyWhenItShould) {
  struct Case {
    const char* name;
    const char* dry_run;
    const char* mock_log;
    bool bench;
    bool docker;
    bool copied;
  } cases[] = {
      {"no mode", nullptr, nullptr, false, true, false},
      {"dry-run", "1", nullptr, false, true, true},
      {"dry-run spelled true", "true", nullptr, false, true, false},
      {"simulation", nullptr, "/tmp/log", false, true, true},
      {"bench already available", "1", "/tmp/log", true, true, false},
      {"no docker", "1", nullptr, false, false, false},
  };
  const std::string path = bench_bin_ + ":" + docker_bin_;
  for (const auto& c : cases) {
    std::filesystem::remove(bench_bin_ + "/bench");
    std::filesystem::remove(DockerPath());
    if (c.bench) InstallBench();
    if (c.docker) InstallDocker();
    dry_run_.Set(c.dry_run);
    mock_.Set(c.mock_log);
    MockBenchInjector(ReadRunModes());
    // Never beside docker, whose folder may be a system one.
    EXPECT_FALSE(fs::Exists(docker_bin_ + "/bench")) << c.name;
    auto bench = LookPath("bench");
    if (!c.copied) {
      EXPECT_EQ(GetEnv("PATH"), path) << c.name;
      EXPECT_EQ(bench.has_value(), c.bench) << c.name;
      continue;
    }
    ASSERT_TRUE(bench) << c.name;
    std::string folder = fs::Dir(*bench);
    EXPECT_EQ(GetEnv("PATH"), folder + ":" + path) << c.name;
    EXPECT_EQ(fs::ReadFile(*bench).value_or(""), kDockerScript) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    RemoveMockBench();
    EXPECT_FALSE(fs::Exists(folder)) << c.name;
    EXPECT_EQ(GetEnv("PATH"), path) << c.name;
  }
}

TEST_F(RoutingTest, MockBenchCopyIsRemovedWhenTheProcessEnds) {
  InstallDocker();
  std::string marker = root_ + "/copy";
  // A child process of the test runs the injector and exits normally; its folder must be gone.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("ORVIK_DRY_RUN", "1", 1);
    MockBenchInjector(ReadRunModes());
    auto bench = LookPath("bench");
    if (!bench || !fs::WriteFile(marker, *bench, 0644)) ::_exit(2);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto copy = fs::ReadFile(marker);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(fs::Exists(*copy));
  EXPECT_FALSE(fs::Exists(fs::Dir(*copy)));
}

}  // namespace
}  // namespace orvik::routing

/*
 * Decides whether site tools run on this machine or in the backend container, and builds the
 * matching command without running it. For dry runs and simulation it also manages a bench copy on
 * PATH: MockBenchInjector creates it and records its folder in one process-wide string, which
 * RemoveMockBench reads to undo the work. A dry run gets the host route from that copy only if the
 * injector ran before RouteFor.
 */
#include "routing/routing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/interrupt.h"

namespace orvik::routing {
namespace {

constexpr mode_t kExecutableMode = 0755;

// The private folder holding this process's bench copy; empty when there is none.
std::string& MockBenchFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

bool BenchAvailable() { return LookPath("bench").has_value(); }

const std::vector<std::string>& AppServices() {
  static const std::vector<std::string> kServices{"backend", "websocket", "queue-short",
                                                  "queue-long", "scheduler"};
  return kServices;
}

Route RouteFor(const RunModes& modes) {
  if (modes.simulation) return Route::kSimulation;
  return BenchAvailable() ? Route::kHost : Route::kContainer;
}

Command BenchCommand(Route route, Terminal terminal, const std::string& dir,
                     const std::vector<std::string>& args) {
  if (route != Route::kContainer) return Command{.program = "bench", .args = args, .dir = dir};
  std::vector<std::string> words{"bench"};
  words.insert(words.end(), args.begin(), args.end());
  return ComposeExec(dir, {.terminal = terminal}, std::move(words));
}

Command GenericCommand(Route route, const std::string& dir,
                       const std::vector<std::string>& command_line) {
  if (route == Route::kContainer) return BackendExec(dir, command_line);
  // front() and begin() + 1 below need at least one word.
  if (command_line.empty()) return Command{.dir = dir};
  return Command{.program = command_line.front(),
                 .args = {command_line.begin() + 1, command_line.end()},
                 .dir = dir};
}

std::string DryRunLine(const Command& command) { return "[Dry-Run] " + command.Line(); }

void MockBenchInjector(const RunModes& modes) {
  if (!modes.dry_run && !modes.simulation) return;
  if (BenchAvailable()) return;
  auto docker = LookPath("docker");
  if (!docker) return;
  // Clears what an earlier call left. It also constructs the folder string before atexit registers
  // the handler below; exit runs these in reverse order, so the string still exists when the
  // handler uses it.
  RemoveMockBench();
  // Every failure below is ignored: without the copy, bench commands simply fail later on.
  auto folder = fs::MakeTempDir("orvik-bench-");
  if (!folder) return;
  if (!fs::CopyFile(*docker, fs::Join(*folder, kMockBenchName), kExecutableMode)) {
    ::rmdir(folder->c_str());
    return;
  }
  static bool cleanup_registered = false;
  if (!cleanup_registered) {
    cleanup_registered = std::atexit(RemoveMockBench) == 0;
    // An interrupted command ends through its signal, past the atexit handlers.
    interrupt::AddCleanup(RemoveMockBench);
  }
  // Recorded only once the copy is in place, as RemoveMockBench acts on whatever is named here.
  MockBenchFolder() = *folder;
  std::string path = GetEnv("PATH");
  ::setenv("PATH", (path.empty() ? *folder : *folder + ":" + path).c_str(), 1);
}

void RemoveMockBench() {
  std::string& folder = MockBenchFolder();
  if (folder.empty()) return;
  ::unlink(fs::Join(folder, kMockBenchName).c_str());
  ::rmdir(folder.c_str());
  std::string path = GetEnv("PATH");
  // An empty PATH became the folder alone, so it is unset again. Otherwise only a leading entry is
  // cut: "/tmp/x:/usr/bin" becomes "/usr/bin", and a PATH that now starts with something else is
  // left alone.
  if (path == folder) {
    ::unsetenv("PATH");
  } else if (path.starts_with(folder + ":")) {
    ::setenv("PATH", path.substr(folder.size() + 1).c_str(), 1);
  }
  // Makes a repeated call do nothing.
  folder.clear();
}

}  // namespace orvik::routing

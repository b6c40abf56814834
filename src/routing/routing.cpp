#include "routing/routing.h"

namespace orvik::routing {

// Placeholder bodies until the routing module lands.
bool SimulationMode() { return false; }
bool DryRunMode() { return false; }
bool BenchAvailable() { return false; }
const std::vector<std::string>& AppServices() {
  static const std::vector<std::string> kServices;
  return kServices;
}
Command GetBenchCommand(const std::string& dir, const std::vector<std::string>& args) {
  return Command{.program = "bench", .args = args, .dir = dir};
}
Command GetInteractiveBenchCommand(const std::string& dir, const std::vector<std::string>& args) {
  return GetBenchCommand(dir, args);
}
Command GetGenericCommand(const std::string& dir, const std::vector<std::string>& command_line) {
  return Command{.program = command_line.front(),
                 .args = {command_line.begin() + 1, command_line.end()},
                 .dir = dir};
}
void MockBenchInjector() {}
Status CopyFile(const std::string&, const std::string&) { return Fail("not available yet"); }

}  // namespace orvik::routing

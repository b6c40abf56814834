#include "platform/process.h"

namespace orvik {

// Placeholder bodies until the process runner lands.
std::string Command::Line() const {
  std::string line = program;
  for (const auto& a : args) line += " " + a;
  return line;
}

namespace {
class StubRunner : public ProcessRunner {
 public:
  Status Run(const Command&, Outcome*) override { return Fail("not available yet"); }
};
}  // namespace

ProcessRunner& RealRunner() {
  static StubRunner runner;
  return runner;
}

Result<std::string> LookPath(const std::string& name) {
  return Fail("exec: \"" + name + "\": executable file not found in $PATH");
}

}  // namespace orvik

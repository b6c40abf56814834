// Drives the projects registry from the command line for end-to-end tests:
//   registry_tool register NAME PATH   adds or replaces one entry (as `new` does)
//   registry_tool unregister NAME      removes one entry
//   registry_tool dump                 prints the registry in its file form
#include <cstdio>
#include <string>

#include "config/registry.h"
#include "platform/time.h"

namespace {

int Usage() {
  std::fputs("usage: registry_tool register NAME PATH | unregister NAME | dump\n", stderr);
  return 2;
}

int Report(const orvik::Status& status) {
  if (status) return 0;
  std::fprintf(stderr, "Error: %s\n", status.error().Text().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string action = argv[1];
  auto registry = orvik::config::LoadRegistry();
  if (!registry) return Report(orvik::Fail(registry.error()));
  if (action == "register" && argc == 4) {
    std::string name = argv[2];
    return Report(
        registry->RegisterProject(name, argv[3], name + ".localhost", "", 8000, {}, orvik::Now()));
  }
  if (action == "unregister" && argc == 3) return Report(registry->UnregisterProject(argv[2]));
  if (action == "dump" && argc == 2) {
    std::fputs(orvik::config::EncodeRegistry(*registry).c_str(), stdout);
    std::fputs("\n", stdout);
    return 0;
  }
  return Usage();
}

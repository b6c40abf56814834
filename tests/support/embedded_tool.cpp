// Writes out what the program carries, so that scripts can test the embedded bytes themselves:
//   embedded_tool context DIR     the build context, as provisioning writes it
//   embedded_tool file PATH OUT   one carried file (e.g. manage_lang.py) to OUT
#include <cstdio>
#include <string>

#include "compose/build_context.h"
#include "compose/embedded.h"
#include "platform/fs.h"

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "context" && argc == 3) {
    auto status = orvik::compose::WriteEmbeddedDir(argv[2]);
    if (!status) {
      std::fprintf(stderr, "embedded_tool: %s\n", status.error().Text().c_str());
      return 1;
    }
    return 0;
  }
  if (command == "file" && argc == 4) {
    auto data = orvik::compose::embedded::FindEmbeddedFile(argv[2]);
    if (!data) {
      std::fprintf(stderr, "embedded_tool: no carried file %s\n", argv[2]);
      return 1;
    }
    auto status = orvik::fs::WriteFile(argv[3], *data, 0644);
    if (!status) {
      std::fprintf(stderr, "embedded_tool: %s\n", status.error().Text().c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: embedded_tool context DIR | embedded_tool file PATH OUT\n");
  return 2;
}

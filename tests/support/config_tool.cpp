// config_tool save <dir>: loads the configuration in <dir> (YAML, JSON or TXT form) and saves it
// as orvik-config.yaml plus compose.yml, printing the files it wrote. Used by the demo and tests.
#include <cstdio>
#include <cstring>
#include <string>

#include "compose/compose.h"
#include "config/config.h"
#include "platform/fs.h"
#include "store/project_files.h"

namespace {

int Save(const std::string& dir) {
  auto cfg = orvik::config::LoadConfig(dir);
  if (!cfg) {
    std::fprintf(stderr, "Error: failed to load config: %s\n", cfg.error().Text().c_str());
    return 1;
  }
  if (auto st = orvik::store::SaveConfig(dir, *cfg); !st) {
    std::fprintf(stderr, "Error: failed to save config: %s\n", st.error().Text().c_str());
    return 1;
  }
  for (const char* name : {orvik::config::kYAMLFile, orvik::compose::kComposeFile}) {
    std::printf("wrote %s\n", orvik::fs::Join(dir, name).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "save") != 0) {
    std::fprintf(stderr, "usage: config_tool save <dir>\n");
    return 2;
  }
  return Save(argv[2]);
}

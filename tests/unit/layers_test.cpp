// The source folders sit on floors, and a file may include only its own folder and the floors
// below it (docs/architecture.md). An include that runs up, or sideways into a folder on the same
// floor, fails here with the file and the line, before it can grow into a cycle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_project.h"

namespace orvik {
namespace {

namespace stdfs = std::filesystem;

// Lowest first. A new folder must be given a floor here and in docs/architecture.md.
const std::map<std::string, int>& Floors() {
  static const std::map<std::string, int> floors = {
      {"platform", 0},                                                                   //
      {"config", 1},    {"tui", 1},                                                      //
      {"compose", 2},   {"routing", 2},                                                  //
      {"store", 3},                                                                      //
      {"apps", 4},      {"site", 4},    {"migrate", 4}, {"upgrade", 4}, {"screens", 4},  //
      {"provision", 5},                                                                  //
      {"project", 6},   {"swarm", 6},                                                   //
      {"cli", 7},
  };
  return floors;
}

struct Include {
  std::string file;  // relative to src/
  int line;
  std::string target;  // the folder included
};

std::vector<Include> IncludesBetweenFolders(const stdfs::path& src, const std::string& folder) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([a-z_]+)/[^"]+")re");
  std::vector<Include> found;
  for (const auto& entry : stdfs::recursive_directory_iterator(src / folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      std::smatch match;
      if (std::regex_search(text, match, kInclude) && match[1] != folder) {
        found.push_back({stdfs::relative(entry.path(), src).string(), number, match[1]});
      }
    }
  }
  return found;
}

// Every fault as "src/FILE:LINE: FOLDER includes TARGET" or "src/FOLDER: no floor".
std::vector<std::string> LayerFaults(const stdfs::path& src) {
  std::vector<std::string> faults;
  for (const auto& entry : stdfs::directory_iterator(src)) {
    if (!entry.is_directory()) continue;
    const std::string folder = entry.path().filename().string();
    auto floor = Floors().find(folder);
    if (floor == Floors().end()) {
      faults.push_back("src/" + folder + ": no floor");
      continue;
    }
    for (const Include& include : IncludesBetweenFolders(src, folder)) {
      auto target = Floors().find(include.target);
      if (target == Floors().end() || target->second >= floor->second) {
        faults.push_back("src/" + include.file + ":" + std::to_string(include.line) + ": " +
                         folder + " includes " + include.target);
      }
    }
  }
  std::sort(faults.begin(), faults.end());
  return faults;
}

TEST(LayersTest, EveryFolderHasAFloorAndIncludesOnlyFloorsBelow) {
  for (const std::string& fault : LayerFaults(stdfs::path(ORVIK_SOURCE_DIR) / "src")) {
    ADD_FAILURE() << fault;
  }
}

TEST(LayersTest, IncludesUpOrSidewaysAndFoldersWithoutAFloorAreFaults) {
  support::TempDir temp;
  const stdfs::path src = stdfs::path(temp.path()) / "src";
  auto write = [&](const std::string& file, const std::string& text) {
    temp.Write("src/" + file, text);
  };
  write("config/config.cpp", "#include \"config/config.h\"\n#include \"platform/fs.h\"\n");
  write("config/save.cpp", "// up\n#include \"compose/compose.h\"\n");
  write("apps/repo.cpp", "#include <string>\n#include \"routing/probe.h\"\n");
  write("apps/probe.cpp", "  #  include \"provision/probe.h\"\n#include \"site/common.h\"\n");
  write("extras/x.cpp", "#include \"platform/fs.h\"\n");
  EXPECT_EQ(LayerFaults(src), (std::vector<std::string>{
                                  "src/apps/probe.cpp:1: apps includes provision",
                                  "src/apps/probe.cpp:2: apps includes site",
                                  "src/config/save.cpp:2: config includes compose",
                                  "src/extras: no floor",
                              }));
}

}  // namespace
}  // namespace orvik

// Golden files: expected output kept under tests/golden/ and compared byte for byte. After an
// intended change of output, run the tests with ORVIK_UPDATE_GOLDEN=1 (exactly "1"): every file
// compared is rewritten from the current output instead, and `git diff` shows what changed.
//
//   ExpectGolden("cli/root_help.txt", Help({}));
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>

namespace orvik::support {

// tests/golden/<relative> in the source tree.
inline std::string GoldenPath(const std::string& relative) {
  return std::string(ORVIK_SOURCE_DIR) + "/tests/golden/" + relative;
}

inline bool UpdatingGoldens() {
  const char* value = std::getenv("ORVIK_UPDATE_GOLDEN");
  return value != nullptr && std::string_view(value) == "1";
}

// A golden file's text, also for files a test starts from. A missing file fails the calling test
// and reads as "".
inline std::string ReadGolden(const std::string& relative,
                              std::source_location where = std::source_location::current()) {
  const std::string path = GoldenPath(relative);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << "cannot read golden file " << path;
    return "";
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compares `actual` with tests/golden/<relative>; a failure is reported at the caller's line.
inline void ExpectGolden(const std::string& relative, const std::string& actual,
                         std::source_location where = std::source_location::current()) {
  const std::string path = GoldenPath(relative);
  ::testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()),
                               "golden file " + path + " (ORVIK_UPDATE_GOLDEN=1 rewrites it)");
  if (UpdatingGoldens()) {
    std::error_code ignored;  // a missing folder shows as the write failing below
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << actual;
    out.close();
    ASSERT_TRUE(out) << "cannot write " << path;
  }
  EXPECT_EQ(actual, ReadGolden(relative, where));
}

}  // namespace orvik::support

// A private folder for a test, and a fixture built on it that also undoes its environment changes.
//
//   class SiteTest : public support::TempProject {};
//   TEST_F(SiteTest, Restores) {
//     env_.Set("HOME", Path("home"));
//     Write("acme/orvik-config.txt", "company=Acme\n", 0600);
//     ... code under test works in Path("acme") ...
//   }
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "config/config.h"
#include "store/project_files.h"
#include "support/scoped_env.h"

namespace orvik::support {

// A folder of its own under the system's temporary folder (mode 0700), removed with everything
// in it when the object goes. The helpers write with the standard library, not with the code
// under test, so a fault there cannot hide behind the setup.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvik-test-XXXXXX").string();
    // Thrown rather than asserted: a test must never go on with "" as its folder.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error) ADD_FAILURE() << "cannot remove " << path_ << ": " << error.message();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // path()/relative; "" is path() itself.
  std::string Path(const std::string& relative) const {
    return relative.empty() ? path_ : path_ + "/" + relative;
  }

  // Creates path()/relative and the folders above it; returns its path.
  std::string MakeDir(const std::string& relative) const {
    std::string path = Path(relative);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) ADD_FAILURE() << "cannot create " << path << ": " << error.message();
    return path;
  }

  // Writes `text` to path()/relative with exactly `mode`, creating the folders above it; returns
  // its path.
  std::string Write(const std::string& relative, const std::string& text,
                    mode_t mode = 0644) const {
    std::string path = Path(relative);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode),
                                 std::filesystem::perm_options::replace, error);
    if (!out || error) ADD_FAILURE() << "cannot write " << path;
    return path;
  }

 private:
  std::string path_;
};

// A fixture whose every test gets a fresh TempDir as root_, and env_ for environment variables:
// what a test sets or unsets through env_ comes back after it, before the folder goes.
class TempProject : public ::testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return temp_.Path(relative); }
  std::string MakeDir(const std::string& relative) const { return temp_.MakeDir(relative); }
  std::string Write(const std::string& relative, const std::string& text,
                    mode_t mode = 0644) const {
    return temp_.Write(relative, text, mode);
  }

  // A project in root_/relative as the commands save one: the configuration (with its defaults
  // filled in) and compose.yml. Returns the project's folder.
  std::string SaveProject(const std::string& relative, config::Config cfg) const {
    std::string dir = MakeDir(relative);
    Status saved = store::SaveConfig(dir, cfg);
    EXPECT_TRUE(saved) << "cannot save a configuration in " << dir << ": " << saved.error().Text();
    return dir;
  }

  TempDir temp_;
  const std::string root_ = temp_.path();
  fakes::EnvScope env_;
};

}  // namespace orvik::support

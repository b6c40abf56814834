/*
 * Checks the resource files carried in the program and the code that writes them out as a build
 * context. The carried set is compared with the resources folder of the source tree, then
 * WriteEmbeddedDir is run on temporary folders and the result is read back as a map of relative
 * path to bytes, along with the permission bits. Later tests put files or folders in the way to
 * see which error comes back and what had been written by then. The last one passes its own small
 * list of carried files, so its results do not depend on the real resources.
 */
#include "compose/build_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compose/embedded.h"
#include "platform/fs.h"
#include "support/temp_project.h"

namespace orvik::compose {
namespace {

namespace stdfs = std::filesystem;
using embedded::EmbeddedFile;
using support::TempDir;

// lstat reports on a symbolic link itself, not its target. The mask drops the file type bits, so a
// regular file's 0100644 becomes 0644.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// An unreadable file fails the test but reads as "", so the caller carries on to its own
// comparison.
std::string Read(const std::string& path) {
  auto data = fs::ReadFile(path);
  EXPECT_TRUE(data) << path;
  return data ? *data : "";
}

// Every regular file below `root`, relative path to bytes.
std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    // Folders are walked but not recorded, so an empty folder does not show up in the result.
    if (!entry.is_regular_file()) continue;
    files[stdfs::relative(entry.path(), root).string()] = Read(entry.path().string());
  }
  return files;
}

// Restores the process umask at the end of a test.
class UmaskGuard {
 public:
  // umask() returns the previous mask as it sets the new one, which is what the destructor puts
  // back. The mask belongs to the whole process, so without this it would leak into later tests.
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(EmbeddedTest, CarriesEveryResourceFileByteForByte) {
  const std::string root = std::string(ORVIK_SOURCE_DIR) + "/resources";
  std::map<std::string, std::string> carried;
  for (const auto& file : embedded::EmbeddedFiles()) {
    carried[std::string(file.path)] = std::string(file.data);
  }
  // Comparing whole maps catches a resource that is not carried as well as a carried file that is
  // gone from the folder or differs.
  EXPECT_EQ(carried, FilesBelow(root));
  // Two empty maps would also be equal; this requires at least one known file.
  EXPECT_THAT(carried, testing::Contains(testing::Key("docker/Dockerfile")));
}

TEST(EmbeddedTest, LookupByPath) {
  EXPECT_EQ(embedded::ManageLangScript(),
            Read(std::string(ORVIK_SOURCE_DIR) + "/resources/manage_lang.py"));
  ASSERT_TRUE(embedded::FindEmbeddedFile("docker/resources/core/start.sh"));
  // Lookup takes a full file path: a folder, a longer name that begins with a carried path, and ""
  // all find nothing.
  EXPECT_FALSE(embedded::FindEmbeddedFile("docker/resources"));
  EXPECT_FALSE(embedded::FindEmbeddedFile("docker/Dockerfile2"));
  EXPECT_FALSE(embedded::FindEmbeddedFile(""));
}

TEST(BuildContextTest, WritesDockerFolderIntoEmptyDirectory) {
  // Under this mask a plain create with 0644 would end as 0600, and a folder asked for with 0755
  // as 0700, so the mode checks below would fail.
  UmaskGuard umask(077);  // the modes must not depend on the caller's umask
  TempDir tmp;
  const std::string target = tmp.path() + "/project";
  ASSERT_TRUE(WriteEmbeddedDir(target)) << "first write";

  std::map<std::string, std::string> want;
  for (const auto& file : embedded::EmbeddedFiles()) {
    if (file.path.starts_with("docker/")) {
      // "docker/" is 7 characters long, so "docker/resources/core/start.sh" is expected at
      // "resources/core/start.sh".
      want[std::string(file.path.substr(7))] = std::string(file.data);
    }
  }
  // Guards against a filter that matches nothing; the number has to follow when a file is added to
  // or removed from the docker folder.
  ASSERT_EQ(want.size(), 6u);
  EXPECT_EQ(FilesBelow(target), want);
  for (const auto& [relative, data] : want) {
    EXPECT_EQ(ModeOf(target + "/" + relative), 0644u) << relative;
  }
  for (const char* dir : {"", "/resources", "/resources/core", "/resources/core/nginx"}) {
    EXPECT_EQ(ModeOf(target + dir), 0755u) << dir;
  }
}

TEST(BuildContextTest, RewritingReplacesChangedFilesAndLeavesOthersAlone) {
  TempDir tmp;
  const std::string target = tmp.path();
  ASSERT_TRUE(fs::WriteFile(target + "/Dockerfile", "FROM scratch\n", 0600));
  ASSERT_TRUE(fs::WriteFile(target + "/compose.yml", "services: {}\n", 0600));
  // 0700 differs from the 0755 given to new folders, so a reset of the mode would be noticed
  // below.
  ASSERT_EQ(::chmod(target.c_str(), 0700), 0);

  ASSERT_TRUE(WriteEmbeddedDir(target));
  ASSERT_TRUE(WriteEmbeddedDir(target)) << "second write";

  EXPECT_EQ(Read(target + "/Dockerfile"), *embedded::FindEmbeddedFile("docker/Dockerfile"));
  EXPECT_EQ(ModeOf(target + "/Dockerfile"), 0644u);
  EXPECT_EQ(Read(target + "/compose.yml"), "services: {}\n");
  EXPECT_EQ(ModeOf(target + "/compose.yml"), 0600u);
  EXPECT_EQ(ModeOf(target), 0700u) << "an existing folder keeps its permissions";
  // The 6 carried files plus compose.yml make 7; Dockerfile was replaced, not added.
  EXPECT_EQ(FilesBelow(target).size(), 7u) << "no temporary files left behind";
}

TEST(BuildContextTest, TargetWhoseParentCannotBeCreated) {
  TempDir tmp;
  ASSERT_TRUE(fs::WriteFile(tmp.path() + "/file", "x", 0644));
  const std::string target = tmp.path() + "/file/project";
  auto status = WriteEmbeddedDir(target);
  ASSERT_FALSE(status);
  // The error names the file that is in the way.
  EXPECT_EQ(status.error().Text(), "mkdir " + tmp.path() + "/file: not a directory");
  EXPECT_EQ(Read(tmp.path() + "/file"), "x");
}

// A small carried tree shows the order of the walk: entries in byte order of their names
// ("B" before "a"), folders entered where they sort, and the walk ending at the first error.
TEST(BuildContextTest, WalksInNameOrderAndStopsAtFirstError) {
  // The list is out of walk order nowhere, but "ctx2/" and "other/ctx/" would slip in if the
  // folder were matched as a bare prefix or in the middle of a path.
  const EmbeddedFile carried[] = {
      {"ctx/B.txt", "upper"},
      {"ctx/a.txt", "first"},
      {"ctx/m/inner.txt", "inner"},
      {"ctx/z.txt", "last"},
      {"ctx2/other.txt", "not part of ctx"},
      {"other/ctx/x.txt", "not part of ctx either"},
  };
  TempDir ok_dir;
  ASSERT_TRUE(WriteEmbeddedDir(carried, "ctx", ok_dir.path()));
  // A map sorts its keys, so this shows only which files were written; the order of the walk shows
  // in the blocked case below.
  EXPECT_EQ(
      FilesBelow(ok_dir.path()),
      (std::map<std::string, std::string>{
          {"B.txt", "upper"}, {"a.txt", "first"}, {"m/inner.txt", "inner"}, {"z.txt", "last"}}));

  // "m" is taken by a file: creating the folder fails after "B.txt" and "a.txt" were written.
  TempDir blocked;
  ASSERT_TRUE(fs::WriteFile(blocked.path() + "/m", "in the way", 0644));
  auto status = WriteEmbeddedDir(carried, "ctx", blocked.path());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "mkdir " + blocked.path() + "/m: not a directory");
  // "z.txt" is absent because the walk ended at "m", and the files written before the error stay
  // in place.
  EXPECT_EQ(FilesBelow(blocked.path()),
            (std::map<std::string, std::string>{
                {"B.txt", "upper"}, {"a.txt", "first"}, {"m", "in the way"}}));

  // A file whose name is taken by a folder cannot be replaced; the error is the rename's.
  TempDir dir_in_way;
  // Creating "a.txt/keep" makes "a.txt" a folder that is not empty, so no file can be renamed over
  // it.
  ASSERT_TRUE(fs::MkdirAll(dir_in_way.path() + "/a.txt/keep", 0755));
  status = WriteEmbeddedDir(carried, "ctx", dir_in_way.path());
  ASSERT_FALSE(status);
  // Only the start is compared, which leaves the system's reason for the failure open.
  EXPECT_THAT(status.error().Text(),
              testing::StartsWith("rename " + dir_in_way.path() + "/a.txt: "));
  EXPECT_FALSE(stdfs::exists(dir_in_way.path() + "/z.txt"));

  // A folder that no carried path lies under is an error, not a successful write of nothing.
  auto missing = WriteEmbeddedDir(carried, "nothing", ok_dir.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "open nothing: file does not exist");
}

}  // namespace
}  // namespace orvik::compose

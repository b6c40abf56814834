// Copying a whole file between descriptors: every source kind comes through byte for byte, and a
// failure names the side that failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "support/temp_project.h"

namespace orvik::fs {
namespace {

class CopyFdTest : public support::TempProject {
 protected:
  // The caller owns the descriptor and must close it. O_TRUNC matters because the cases below
  // reuse one name: without it the empty file, copied after the big one, would still show the big
  // one's bytes.
  int OpenOut(const std::string& name) {
    return ::open((root_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
};

TEST_F(CopyFdTest, EverySourceKindArrivesWhole) {
  // Larger than one buffer, and not a multiple of it.
  std::string big(3 * (1 << 20) + 12345, '\0');
  // 131 and 251 share no factor, so the values repeat only every 251 bytes (0, 131, 11, 142, ...).
  // A block lost or written twice at a power-of-two boundary therefore changes the content instead
  // of matching by chance.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  ASSERT_TRUE(WriteFile(root_ + "/big", big, 0644));
  ASSERT_TRUE(WriteFile(root_ + "/empty", "", 0644));

  struct Case {
    const char* name;
    std::string source;  // a path, or "pipe"
    std::string want;
  } cases[] = {
      {"regular file", root_ + "/big", big},
      {"empty file", root_ + "/empty", ""},
      {"pipe", "pipe", big},
  };
  for (const auto& c : cases) {
    int in = -1;
    std::thread writer;
    if (c.source == "pipe") {
      int fds[2];
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
      in = fds[0];
      // A pipe normally holds far less than these 3 MiB, so the writing has to run beside CopyFd;
      // done first in this thread it would block. Closing the write end gives the reader its end
      // of file.
      writer = std::thread([fd = fds[1], &big] {
        for (size_t done = 0; done < big.size();) {
          ssize_t n = ::write(fd, big.data() + done, big.size() - done);
          if (n <= 0) break;
          done += static_cast<size_t>(n);
        }
        ::close(fd);
      });
    } else {
      in = ::open(c.source.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ASSERT_GE(in, 0) << c.name;
    int out = OpenOut("out");
    ASSERT_GE(out, 0);
    CopyFailure failure = CopyFd(in, out);
    // Only the pipe case started a thread, and destroying a std::thread that is still joinable
    // ends the whole program.
    if (writer.joinable()) writer.join();
    ::close(in);
    ::close(out);
    EXPECT_EQ(failure.side, CopySide::kNone) << c.name;
    EXPECT_EQ(ReadFile(root_ + "/out").value_or("?"), c.want) << c.name;
  }

  // A file that claims a size of 0 but reads as more is read to its real end.
  int proc = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(proc, 0);
  int out = OpenOut("proc");
  EXPECT_EQ(CopyFd(proc, out).side, CopySide::kNone);
  ::close(proc);
  ::close(out);
  // The kernel makes this text at reading time, so there are no fixed bytes to compare; one known
  // field label shows that content arrived.
  EXPECT_NE(ReadFile(root_ + "/proc").value_or("").find("Name:"), std::string::npos);
}

TEST_F(CopyFdTest, FailuresNameTheirSide) {
  ASSERT_TRUE(WriteFile(root_ + "/data", std::string(100000, 'x'), 0644));
  int in = ::open((root_ + "/data").c_str(), O_RDONLY | O_CLOEXEC);
  // The source reads normally and /dev/full answers each write with ENOSPC, so only the write side
  // can be to blame.
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_GE(full, 0);
  CopyFailure write_failure = CopyFd(in, full);
  EXPECT_EQ(write_failure.side, CopySide::kCopyWrite);
  EXPECT_EQ(write_failure.code, ENOSPC);
  ::close(in);
  ::close(full);

  // A folder can be opened for reading, but read() on it gives EISDIR, which puts the failure on
  // the read side.
  int dir = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int out = OpenOut("out");
  CopyFailure read_failure = CopyFd(dir, out);
  EXPECT_EQ(read_failure.side, CopySide::kCopyRead);
  EXPECT_EQ(read_failure.code, EISDIR);
  ::close(dir);
  ::close(out);
}

using CopyFileTest = CopyFdTest;

TEST_F(CopyFileTest, CopiesBytesWithExecutableModeWhateverTheUmask) {
  std::string src = root_ + "/src", dst = root_ + "/dst";
  // The explicit length, 6 + 1 + 4 + 1 = 12, keeps the zero byte inside the string; without it the
  // text would end after "binary".
  std::string bytes("binary\0data\xff", 12);
  ASSERT_TRUE(WriteFile(src, bytes, 0600));
  // This mask would cut 0755 down to 0700 at creation. It applies to the whole process, so it is
  // put back before any assertion can leave the test.
  mode_t old = ::umask(077);
  auto status = CopyFile(src, dst, 0755);
  ::umask(old);
  ASSERT_TRUE(status);
  EXPECT_EQ(ReadFile(dst).value_or(""), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(CopyFileTest, ReturnsTheFirstErrorAndNeverEmptiesTheSource) {
  std::string src = root_ + "/src";
  ASSERT_TRUE(WriteFile(src, "keep me", 0755));
  EXPECT_EQ(CopyFile(root_ + "/none", root_ + "/dst", 0755).error().Text(),
            "open " + root_ + "/none: file does not exist");
  EXPECT_FALSE(Exists(root_ + "/dst"));
  EXPECT_EQ(CopyFile(src, root_ + "/no/dst", 0755).error().Text(),
            "open " + root_ + "/no/dst: file does not exist");

  // Both names lead to the source's own inode, which comparing the paths would not reveal. The
  // refusal has to come before any truncation, or the content would be gone.
  ASSERT_EQ(::link(src.c_str(), (root_ + "/hard").c_str()), 0);
  ASSERT_EQ(::symlink(src.c_str(), (root_ + "/soft").c_str()), 0);
  for (const char* name : {"/hard", "/soft"}) {
    auto status = CopyFile(src, root_ + name, 0755);
    ASSERT_FALSE(status) << name;
    EXPECT_EQ(status.error().Text(), "copy " + src + " to " + root_ + name + ": same file");
    EXPECT_EQ(ReadFile(src).value_or(""), "keep me") << name;
  }
}

}  // namespace
}  // namespace orvik::fs

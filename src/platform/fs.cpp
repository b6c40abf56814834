/*
 * Reads, writes, copies and creates files through direct system calls, and reshapes paths as plain
 * text. The whole-file writers share WriteAll, while CopyFile first lets OpenCopyTarget rule out
 * that both ends are one file and then hands the two descriptors to CopyFd. Failures are built
 * from errno, which is saved before cleanup calls that could overwrite it. Join, Dir and Abs rest
 * on Clean, which works on the text alone and does not ask the disk. The only state that changes
 * between calls is the fallback counter in RandomBits.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace orvik::fs {
namespace {

// The kernel's own limit on links followed in one path.
constexpr int kMaxLinkHops = 40;
constexpr int kMaxCreateTries = 100;

// Where a chain of symbolic links at `path` ends (`path` itself when it is no link), so that a
// save replaces the file a link points to, not the link. A relative target counts from the
// link's own folder, joined without cleaning: ".." must mean what the kernel takes it to mean.
Result<std::string> FinalTarget(const std::string& path) {
  std::string current = path;
  // Hop 0 looks at `path` itself, so 40 links can be followed and hop 40 still checks where the
  // last one ends. A 41st link, or a loop, falls out to ELOOP.
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    // A failing lstat ends the walk as well: the file may not exist yet, and a dangling link then
    // yields the missing file it names.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buf(static_cast<size_t>(PATH_MAX));
    ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
    if (n < 0) return Fail(PathError("readlink", current, errno));
    // readlink adds no terminating zero, so the length has to come from `n`.
    std::string target(buf.data(), static_cast<size_t>(n));
    if (target.starts_with('/')) {
      current = std::move(target);
    } else {
      size_t slash = current.rfind('/');
      // Keeps the slash: a link "/a/b/l" to "../c" becomes "/a/b/../c".
      current =
          (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
  }
  return Fail(PathError("open", path, ELOOP));
}

uint64_t RandomBits() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) == static_cast<ssize_t>(sizeof bits)) return bits;
  // No random source: a value no earlier call gave, which still differs between processes.
  static std::atomic<uint64_t> counter{0};
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  bits = static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(ts.tv_sec) << 30) ^
         (static_cast<uint64_t>(::getpid()) << 20) ^ counter.fetch_add(0x9e3779b97f4a7c15ULL);
  // Both shifts and the odd multiplier are reversible, so the bits are spread without two
  // different inputs falling together.
  bits ^= bits >> 31;
  bits *= 0xbf58476d1ce4e5b9ULL;
  return bits ^ (bits >> 27);
}

// The error carries the errno alone; callers add the path, which is not known here.
Status WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno));
    }
    // A write may take fewer bytes than offered: with 4 of 10 written, the next round offers the 6
    // from offset 4.
    done += static_cast<size_t>(n);
  }
  return Ok();
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(PathError("open", path, errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return Fail(PathError("read", path, code));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

Status WriteFileWith(const std::string& path, std::string_view data, mode_t mode, int extra_flags) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | extra_flags, mode);
  if (fd < 0) return Fail(PathError("open", path, errno));
  auto st = WriteAll(fd, data);
  // The mode given to open is cut by the umask and ignored for an existing file. With umask 022,
  // asking for 0666 creates 0644, and this call makes it 0666.
  if (st && ::fchmod(fd, mode) != 0) st = Fail(Error::FromErrno(errno));
  ::close(fd);
  if (!st) return Fail(Error::Wrapped("write " + path + ": " + st.error().Text(), st.error()));
  return Ok();
}

}  // namespace

Status WriteFile(const std::string& path, std::string_view data, mode_t mode) {
  return WriteFileWith(path, data, mode, 0);
}

Status WriteFileNoFollow(const std::string& path, std::string_view data, mode_t mode) {
  return WriteFileWith(path, data, mode, O_NOFOLLOW);
}

Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  auto final_target = FinalTarget(path);
  if (!final_target) return Fail(final_target.error());
  const std::string& target = *final_target;
  // The folder as written, not cleaned: after a link's "..", only the kernel knows where it is.
  size_t slash = target.rfind('/');
  // "cfg" gives ".", "/cfg" gives "/" and "/a/cfg" gives "/a".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  // The temporary file must be in the target's folder because rename cannot cross file systems.
  // Without a slash, npos + 1 wraps to 0 and substr takes the whole name. "/a/cfg" gives
  // "/a/.cfg.tmp-XXXXXX".
  std::string tmpl = dir + "/." + target.substr(slash + 1) + ".tmp-XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable, zero-terminated buffer.
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return Fail(PathError("open", path, errno));
  std::string tmp(name.data());
  // The errno comes in by value, read before close and unlink can change it. The message names the
  // caller's path, not the temporary one.
  auto fail = [&](int code) -> Status {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Fail(PathError("write", path, code));
  };
  // mkstemp creates the file with mode 0600; the requested mode must be in place before rename
  // makes the file visible.
  if (::fchmod(fd, mode) != 0) return fail(errno);
  if (auto st = WriteAll(fd, data); !st) return fail(st.error().Code());
  // The data must reach the disk before the rename, or a crash could leave the final name on
  // incomplete contents.
  if (::fsync(fd) != 0) return fail(errno);
  // This does not go through `fail`, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(tmp.c_str());
    return Fail(PathError("write", path, code));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int code = errno;
    ::unlink(tmp.c_str());
    return Fail(PathError("rename", path, code));
  }
  // Syncing the folder makes the rename itself durable. The new file is already in place by now,
  // so a failure here is not reported.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Ok();
}

Status MkdirAll(const std::string& path, mode_t mode) {
  if (path.empty()) return Ok();
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(PathError("mkdir", path, ENOTDIR));
  }
  std::string parent = Dir(path);
  // The recursion ends at an existing folder, or at "/" or ".", which are their own parents. For
  // "a/b/" the parent is "a/b", so the last mkdir meets EEXIST, which is accepted just as when
  // another process creates the folder first.
  if (parent != path) ORVIK_TRY(MkdirAll(parent, mode));
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
    return Fail(PathError("mkdir", path, errno));
  return Ok();
}

const Error& ErrSameFile() {
  // A single static instance gives callers the same identity to test with Is().
  static const Error kSameFile = Error::Sentinel("same file");
  return kSameFile;
}

Result<int> OpenCopyTarget(int src_fd, const std::string& dst, mode_t mode) {
  // O_TRUNC is absent because it would empty the file before the comparison below could recognise
  // the source.
  int fd = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return Fail(PathError("open", dst, errno));
  struct stat from {
  }, to{};
  // Device and inode together identify a file, whatever name or link led to it.
  if (::fstat(src_fd, &from) == 0 && ::fstat(fd, &to) == 0 && from.st_dev == to.st_dev &&
      from.st_ino == to.st_ino) {
    ::close(fd);
    return Fail(ErrSameFile());
  }
  // The exact mode also when a file with another mode was there before.
  if (::ftruncate(fd, 0) != 0 || ::fchmod(fd, mode) != 0) {
    int code = errno;
    ::close(fd);
    return Fail(PathError("open", dst, code));
  }
  // The caller now owns this descriptor; `src_fd` stays open on success and on failure.
  return fd;
}

std::string RandomName(std::string_view prefix, std::string_view suffix) {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t bits = RandomBits();
  std::string name(prefix);
  for (int i = 0; i < 10; ++i) {
    // Takes base-36 digits, lowest first: 38 would give "cb" and then eight "a". Ten digits need
    // less than 2^52, so 64 bits are enough.
    name += kLetters[bits % kLetters.size()];
    bits /= kLetters.size();
  }
  name += suffix;
  return name;
}

Result<NewFile> CreateUnique(const std::string& dir, std::string_view prefix,
                             std::string_view suffix, mode_t mode) {
  for (int attempt = 0;; ++attempt) {
    std::string path = Join(dir, RandomName(prefix, suffix));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a taken name is worth another try. The hundredth clash goes on to the next line and is
    // reported as EEXIST.
    if (fd < 0 && errno == EEXIST && attempt + 1 < kMaxCreateTries) continue;
    if (fd < 0) return Fail(PathError("open", path, errno));
    // The exact mode whatever the umask.
    if (::fchmod(fd, mode) != 0) {
      int code = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return Fail(PathError("open", path, code));
    }
    return NewFile{.fd = fd, .path = std::move(path)};
  }
}

// A dangling link counts as existing here, whereas IsDir judges what a link leads to.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status Remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return Ok();
  // unlink refuses a folder with EISDIR on Linux and EPERM under POSIX. rmdir then removes it only
  // if it is empty.
  if (errno == EISDIR || errno == EPERM) {
    if (::rmdir(path.c_str()) == 0) return Ok();
  }
  return Fail(PathError("remove", path, errno));
}

namespace {

// One kernel-side copy method until the end of the input: true when it reached the end, false
// when the method is not available for these files or failed (the caller goes on by hand from
// wherever the offsets stand).
template <typename Step>
bool KernelCopy(Step step) {
  constexpr size_t kChunk = size_t{1} << 30;
  for (;;) {
    ssize_t n = step(kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
  }
}

CopyFailure BufferCopy(int from, int to) {
  std::vector<char> buf(size_t{1} << 20);
  for (;;) {
    ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {CopySide::kCopyRead, errno};
    if (n == 0) return {};
    // One read may need several writes: if 400000 of 1048576 bytes are taken, the next write
    // starts at 400000.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return {CopySide::kCopyWrite, errno};
      done += w;
    }
  }
}

}  // namespace

CopyFailure CopyFd(int from, int to) {
  // Files such as those of /proc claim a size of 0 and read as more: only a regular file with a
  // size is left to the kernel, whose copy would stop at that size.
  struct stat st {};
  if (::fstat(from, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    return BufferCopy(from, to);
  }
  (void)::posix_fadvise(from, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The null offsets make the kernel advance the descriptors' own positions. If this fails after 3
  // GiB, sendfile, and after it BufferCopy, continues from there instead of starting over.
  if (KernelCopy([&](size_t n) { return ::copy_file_range(from, nullptr, to, nullptr, n, 0); })) {
    return {};
  }
  if (KernelCopy([&](size_t n) { return ::sendfile(to, from, nullptr, n); })) return {};
  return BufferCopy(from, to);
}

Result<std::string> MakeTempDir(std::string_view prefix) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = Join(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp", prefix);
  // Added after Join because mkdtemp wants the six X's at the very end: "/tmp" and "job-" give
  // "/tmp/job-XXXXXX", which mkdtemp then fills in place.
  folder += "XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return Fail(PathError("mkdir", folder, errno));
  return folder;
}

std::string Join(std::string_view a, std::string_view b) {
  // Without this check an empty `a` would turn "b" into the rooted "/b". An absolute `b` does not
  // replace `a`: "/a" and "/b" give "/a/b".
  if (a.empty()) return Clean(b);
  if (b.empty()) return Clean(a);
  return Clean(std::string(a) + "/" + std::string(b));
}

// Collects the elements that remain and joins them again: "/a/./b/../c//" keeps a, drops b at
// "..", and gives "/a/c". Links are not consulted, which is why WriteFileAtomic avoids it for its
// target.
std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string part(path.substr(i, j - i));
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." cancels only a real name before it. At the root it is dropped, so "/.." gives "/"; in
      // a relative path it is kept, so "a/../../b" gives "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back("..");
      }
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

std::string Dir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Keeping the slash makes the parent of "/x" come out as "/" and not as ".". A trailing slash
  // counts as a separator: "a/b/" gives "a/b".
  return Clean(path.substr(0, slash + 1));
}

Result<std::string> Getwd() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return Fail(Error::FromErrno(errno).Wrap("getwd"));
  return std::string(buf);
}

Result<std::string> Abs(const std::string& path) {
  // An absolute path does not need the working folder, so it works even when getcwd would fail.
  if (!path.empty() && path.front() == '/') return Clean(path);
  auto wd = Getwd();
  if (!wd) return Fail(wd.error());
  return Join(*wd, path);
}

Result<std::string> HomeDir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home);
  return Fail("$HOME is not defined");
}

std::string ExpandTilde(const std::string& path) {
  bool alone = path == "~";
  // "~name" matches neither form and stays as it is.
  bool with_rest = path.starts_with("~/") || path.starts_with("~\\");
  if (!alone && !with_rest) return path;
  auto home = HomeDir();
  if (!home) return path;
  // With the home folder "/h", "~/a" loses its first two characters and becomes "/h/a".
  return alone ? *home : Join(*home, path.substr(2));
}

Result<std::string> UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') {
    // A relative value is an error and does not fall back to $HOME.
    if (xdg[0] != '/') return Fail("path in $XDG_CONFIG_HOME is relative");
    return std::string(xdg);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0')
    return Fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return Join(home, ".config");
}

Result<std::string> ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return Fail(Error::FromErrno(errno).Wrap("readlink /proc/self/exe"));
  return std::string(buf, static_cast<size_t>(n));
}

namespace {

// Turns the failing side into the path to blame: `src` for a read, `dst` for a write.
Status CopyBytes(int from, int to, const std::string& src, const std::string& dst) {
  CopyFailure failure = CopyFd(from, to);
  if (failure.side == CopySide::kCopyRead) return Fail(PathError("read", src, failure.code));
  if (failure.side == CopySide::kCopyWrite) return Fail(PathError("write", dst, failure.code));
  return Ok();
}

}  // namespace

Status CopyFile(const std::string& src, const std::string& dst, mode_t mode) {
  // The source is opened first, so a missing one fails before `dst` is created.
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(PathError("open", src, errno));
  auto out = OpenCopyTarget(in, dst, mode);
  if (!out) {
    ::close(in);
    // The sentinel is replaced by a plain text naming both paths, so callers of CopyFile cannot
    // find it with Is().
    if (out.error().Is(ErrSameFile())) return Fail("copy " + src + " to " + dst + ": same file");
    return Fail(out.error());
  }
  Status copied = CopyBytes(in, *out, src, dst);
  ::close(in);
  ::close(*out);
  return copied;
}

}  // namespace orvik::fs

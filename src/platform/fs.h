// File-system helpers, with the error texts our messages quote ("open PATH: cause").
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/error.h"

namespace orvik::fs {

Result<std::string> ReadFile(const std::string& path);
// Create or truncate, write all bytes, then force the exact mode (umask-proof).
Status WriteFile(const std::string& path, std::string_view data, mode_t mode);
// Like WriteFile, but a symbolic link at `path` is refused (ELOOP) instead of followed: for files
// of our own that a planted link must not redirect.
Status WriteFileNoFollow(const std::string& path, std::string_view data, mode_t mode);
// Write to a temporary file in the same folder, fsync, rename over `path`, fsync the folder:
// readers see either the old or the new file, never a half-written one. The final file has
// exactly `mode`, even when `path` existed before with wider permissions. When `path` is a
// symbolic link (or a chain of them) the file it ends in is replaced and the link stays.
Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);
// Create a folder and its parents; existing folders are fine.
Status MkdirAll(const std::string& path, mode_t mode);
// A new folder of our own (mode 0700) in $TMPDIR (or /tmp), named prefix + six random letters:
// never a fixed name in the shared folder, which another user could have put a link at.
Result<std::string> MakeTempDir(std::string_view prefix);
// Opens `dst` (created if missing) to receive a copy of the open file `src_fd`, with exactly
// `mode` whatever the umask. It is truncated only once it is known not to be the source itself
// (through a hard or symbolic link): that case fails with ErrSameFile() instead of emptying it.
Result<int> OpenCopyTarget(int src_fd, const std::string& dst, mode_t mode);
// prefix + random letters + suffix: a name that nobody can predict.
std::string RandomName(std::string_view prefix, std::string_view suffix);
// A new file in `dir` named by RandomName, open for writing with exactly `mode`. It is created
// exclusively: never over an existing file and never through a link, so nothing placed in the
// folder beforehand can redirect what is written.
struct NewFile {
  int fd = -1;
  std::string path;
};
Result<NewFile> CreateUnique(const std::string& dir, std::string_view prefix,
                             std::string_view suffix, mode_t mode);
const Error& ErrSameFile();
// Copies everything from `from` (at its offset) to the end into `to`. The kernel moves the bytes
// where it can (copy_file_range, then sendfile), without passing them through us; otherwise, or
// after any error there, a fixed 1 MiB buffer takes over, so memory stays flat for any size and a
// failure is told apart: kCopyRead or kCopyWrite with the errno.
enum class CopySide { kNone, kCopyRead, kCopyWrite };
struct CopyFailure {
  CopySide side = CopySide::kNone;
  int code = 0;
};
CopyFailure CopyFd(int from, int to);

// Copies src to dst, which is created or truncated and gets `mode` exactly, whatever the umask.
// Returns the first error met ("open PATH: ...", "read PATH: ...", "write PATH: ..."); refuses
// to copy a file onto itself, which would empty it ("copy SRC to DST: same file").
Status CopyFile(const std::string& src, const std::string& dst, mode_t mode);
bool Exists(const std::string& path);  // lstat succeeds
bool IsDir(const std::string& path);   // stat succeeds and is a directory
Status Remove(const std::string& path);

std::string Join(std::string_view a, std::string_view b);
std::string Base(std::string_view path);   // last element ("." for "", "/" for "/")
std::string Dir(std::string_view path);    // all but the last element, cleaned
std::string Clean(std::string_view path);  // lexically shortest equivalent path
Result<std::string> Abs(const std::string& path);
Result<std::string> Getwd();

// "~" or "~/rest" (also "~\\rest") with the home folder put in; anything else unchanged, and
// unchanged too when the home folder is unknown.
std::string ExpandTilde(const std::string& path);

// $HOME (or the password database); error when neither tells.
Result<std::string> HomeDir();
// $XDG_CONFIG_HOME if absolute, else $HOME/.config.
Result<std::string> UserConfigDir();
// The path of the running executable (/proc/self/exe resolved).
Result<std::string> ExecutablePath();

}  // namespace orvik::fs

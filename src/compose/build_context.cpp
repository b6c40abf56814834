#include "compose/build_context.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/fs.h"

namespace orvik::compose {
namespace {

constexpr mode_t kDirMode = 0755;
constexpr mode_t kFileMode = 0644;

// Like MkdirAll, but every folder it creates gets exactly kDirMode whatever the umask; folders
// that already exist keep their permissions.
Status MakeDirs(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(PathError("mkdir", path, ENOTDIR));
  }
  std::string parent = fs::Dir(path);
  if (parent != path) ORVIK_TRY(MakeDirs(parent));
  if (::mkdir(path.c_str(), kDirMode) != 0) {
    if (errno == EEXIST && fs::IsDir(path)) return Ok();
    return Fail(PathError("mkdir", path, errno));
  }
  if (::chmod(path.c_str(), kDirMode) != 0) return Fail(PathError("chmod", path, errno));
  return Ok();
}

struct Entry {
  bool is_dir = false;
  std::string_view data;
};

// The entries directly inside the carried folder `dir`, keyed (and so ordered) by name.
std::map<std::string, Entry> ListCarried(std::span<const embedded::EmbeddedFile> carried,
                                         std::string_view dir) {
  std::string prefix = std::string(dir) + "/";
  std::map<std::string, Entry> entries;
  for (const auto& file : carried) {
    if (!file.path.starts_with(prefix)) continue;
    std::string_view rest = file.path.substr(prefix.size());
    size_t slash = rest.find('/');
    if (slash == 0 || rest.empty()) continue;
    Entry& entry = entries[std::string(rest.substr(0, slash))];
    if (slash != std::string_view::npos) {
      entry.is_dir = true;
    } else {
      entry.data = file.data;
    }
  }
  return entries;
}

Status WriteCarried(std::span<const embedded::EmbeddedFile> carried, std::string_view root,
                    const std::string& dir, const std::string& target_dir) {
  for (const auto& [name, entry] : ListCarried(carried, dir)) {
    std::string carried_path = dir + "/" + name;
    // Carried paths always use "/", which is also this platform's separator.
    std::string relative = carried_path.substr(root.size() + 1);
    std::string target = fs::Join(target_dir, relative);
    if (entry.is_dir) {
      ORVIK_TRY(MakeDirs(target));
      ORVIK_TRY(WriteCarried(carried, root, carried_path, target_dir));
      continue;
    }
    ORVIK_TRY(MakeDirs(fs::Dir(target)));
    ORVIK_TRY(fs::WriteFileAtomic(target, entry.data, kFileMode));
  }
  return Ok();
}

}  // namespace

Status WriteEmbeddedDir(std::span<const embedded::EmbeddedFile> carried, std::string_view folder,
                        const std::string& target_dir) {
  // Only files are carried, so a folder without entries is one that does not exist.
  if (ListCarried(carried, folder).empty()) {
    return Fail(PathError("open", std::string(folder), ENOENT));
  }
  return WriteCarried(carried, folder, std::string(folder), target_dir);
}

Status WriteEmbeddedDir(const std::string& target_dir) {
  return WriteEmbeddedDir(embedded::EmbeddedFiles(), kBuildContextFolder, target_dir);
}

Result<std::vector<std::string>> StaleContextFiles(std::span<const embedded::EmbeddedFile> carried,
                                                   std::string_view folder,
                                                   const std::string& target_dir) {
  const std::string prefix = std::string(folder) + "/";
  std::vector<std::string> stale;
  // The table is sorted by path, so the list comes out in name order.
  for (const auto& file : carried) {
    if (!file.path.starts_with(prefix) || file.path.size() == prefix.size()) continue;
    std::string relative(file.path.substr(prefix.size()));
    auto written = fs::ReadFile(fs::Join(target_dir, relative));
    if (!written) {
      if (!written.error().IsNotExist()) return Fail(written.error());
      stale.push_back(std::move(relative));
      continue;
    }
    if (*written != file.data) stale.push_back(std::move(relative));
  }
  return stale;
}

Result<std::vector<std::string>> StaleContextFiles(const std::string& target_dir) {
  return StaleContextFiles(embedded::EmbeddedFiles(), kBuildContextFolder, target_dir);
}

}  // namespace orvik::compose

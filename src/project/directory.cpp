/*
 * Judges a project folder by its name and its contents, and clears away temporary files that a
 * stopped save left there. The emptiness check and the cleanup share one list of exact file names,
 * so a name added to it counts as the tool's own in one and makes its temporary files removable in
 * the other. Only the cleanup changes the folder, and only it takes the project lock.
 */
#include "project/directory.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <vector>

#include "config/project_lock.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace orvik::project {
namespace {

constexpr std::array<std::string_view, 7> kOwnFiles = {
    "orvik-config.yaml",  "orvik-config.json", "orvik-config.txt", "compose.yml",
    "docker-compose.yml", ".site-initialized", config::kLockFile};
// An atomic save writes ".NAME.tmp-" and six letters or digits, then renames it over NAME.
constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6;

bool IsOwnFile(std::string_view name) {
  for (std::string_view own : kOwnFiles) {
    if (name == own) return true;
  }
  return IsSaveLeftover(name);
}

}  // namespace

// The length test comes first, so the later cuts stay in range and exactly six characters remain
// for the suffix. For compose.yml a match has 1 + 11 + 5 + 6 = 23 characters, as in
// .compose.yml.tmp-a1B2c3.
bool IsSaveLeftover(std::string_view name) {
  if (!name.starts_with('.')) return false;
  name.remove_prefix(1);
  for (std::string_view own : kOwnFiles) {
    if (name.size() != own.size() + kTempMarker.size() + kTempSuffixLength) continue;
    if (!name.starts_with(own) || name.substr(own.size(), kTempMarker.size()) != kTempMarker) {
      continue;
    }
    std::string_view suffix = name.substr(own.size() + kTempMarker.size());
    if (std::all_of(suffix.begin(), suffix.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        })) {
      return true;
    }
  }
  return false;
}

void RemoveSaveLeftovers(const std::string& dir) {
  // Under the project's lock no save is under way, so no temporary file found is still in use.
  auto lock = config::ProjectLock::Acquire(dir);
  if (!lock) return;
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return;
  // Names are copied because the next readdir may overwrite the entry, and removal waits until the
  // listing is closed so the folder does not change while it is read.
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(handle)) {
    if (IsSaveLeftover(entry->d_name)) leftovers.emplace_back(entry->d_name);
  }
  ::closedir(handle);
  for (const std::string& name : leftovers) (void)fs::Remove(fs::Join(dir, name));
}

Status CheckProjectDirName(const std::string& dir) {
  if (dir.empty()) return Fail("project directory cannot be empty");
  // The name the registry keeps: that of the absolute path, so "." is named too.
  auto abs = fs::Abs(dir);
  // If no absolute path can be had, the last element of the argument itself is checked.
  const std::string name = fs::Base(abs ? *abs : dir);
  if (!text::IsValidUTF8(name)) {
    return Fail("invalid project directory name " + text::Quote(name) + ": not valid UTF-8");
  }
  if (name.find_first_of("\r\n") != std::string::npos) {
    return Fail("invalid project directory name " + text::Quote(name) + ": contains a line end");
  }
  return Ok();
}

bool IsInvalidDirName(std::string_view dir) {
  return dir.find_first_of("<>|*?") != std::string_view::npos;
}

bool IsNotEmpty(const std::string& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return false;
  bool foreign = false;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!IsOwnFile(name)) {
      foreign = true;
      // One foreign entry settles the answer; leaving the loop rather than the function lets
      // closedir run.
      break;
    }
  }
  ::closedir(handle);
  return foreign;
}

}  // namespace orvik::project

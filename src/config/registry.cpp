/*
 * Keeps the list of projects in one JSON file in the user's configuration folder. UpdateRegistry
 * is the path for single changes: it takes the lock, reads the file afresh, applies a callback and
 * writes the result only if the callback returns true, so changes made by several processes add
 * up. RegisterProject and UnregisterProject change the caller's Registry first and then repeat the
 * change on the file this way. LoadRegistry reads without the lock.
 */
#include "config/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "config/json_read.h"
#include "platform/fs.h"

namespace orvik::config {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr const char* kFolderName = "orvik-manager";
constexpr const char* kFileName = "projects.json";
// The lock has a file of its own, so replacing the registry file cannot part waiting processes
// from the lock.
constexpr const char* kLockSuffix = ".lock";
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

// ---- decoding ---------------------------------------------------------------------------

std::string KindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::null:
      return "null";
    default:
      // Parsed text leaves only the number kinds here. The value is added so that the message
      // shows which number did not fit.
      return "number " + value.dump();
  }
}

// `where` names the place in the file: a port of 70000000000 in the third entry reads "json:
// cannot unmarshal number 70000000000 into projects[2].port of type int".
Error TypeError(const Json& value, const std::string& where, const char* type) {
  return Error("json: cannot unmarshal " + KindOf(value) + " into " + where + " of type " + type);
}

// A missing key or null leaves the field as it is, as the file's older writers expect.
const Json* Field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

Status ReadString(const Json& object, const char* key, const std::string& where, std::string& out) {
  const Json* value = Field(object, key);
  if (value == nullptr) return Ok();
  if (!value->is_string()) return Fail(TypeError(*value, where + "." + key, "string"));
  out = value->get<std::string>();
  return Ok();
}

Status ReadPort(const Json& object, const std::string& where, int& out) {
  const Json* value = Field(object, "port");
  if (value == nullptr) return Ok();
  // Stays false for whatever is not an integer, so text, 80.0 and an overflowing number share one
  // error. Only the range of int is checked: 0 and negative ports pass.
  bool fits = false;
  if (value->is_number_unsigned()) {
    fits = value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX);
  } else if (value->is_number_integer()) {
    auto number = value->get<std::int64_t>();
    fits = number >= INT_MIN && number <= INT_MAX;
  }
  if (!fits) return Fail(TypeError(*value, where + ".port", "int"));
  out = value->get<int>();
  return Ok();
}

Status ReadApps(const Json& object, const std::string& where, std::vector<std::string>& out) {
  const Json* value = Field(object, "apps");
  if (value == nullptr) return Ok();
  if (!value->is_array()) return Fail(TypeError(*value, where + ".apps", "array"));
  for (const Json& app : *value) {
    if (app.is_null()) {
      // A null item becomes an empty name and keeps its place in the list.
      out.emplace_back();
    } else if (app.is_string()) {
      out.push_back(app.get<std::string>());
    } else {
      return Fail(TypeError(app, where + ".apps", "string"));
    }
  }
  return Ok();
}

Status ReadCreated(const Json& object, const std::string& where, Timestamp& out) {
  const Json* value = Field(object, "created");
  if (value == nullptr) return Ok();
  if (!value->is_string()) return Fail(TypeError(*value, where + ".created", "time"));
  auto parsed = ParseRFC3339(value->get<std::string>());
  if (!parsed) return Fail(parsed.error());
  out = *parsed;
  return Ok();
}

Result<Project> DecodeProject(const Json& value, size_t index) {
  std::string where = "projects[" + std::to_string(index) + "]";
  Project project;
  // A null entry becomes an empty project instead of failing the load.
  if (value.is_null()) return project;
  if (!value.is_object()) return Fail(TypeError(value, where, "object"));
  ORVIK_TRY(ReadString(value, "name", where, project.name));
  ORVIK_TRY(ReadString(value, "path", where, project.path));
  ORVIK_TRY(ReadString(value, "host_name", where, project.host_name));
  ORVIK_TRY(ReadString(value, "domain", where, project.domain));
  ORVIK_TRY(ReadPort(value, where, project.port));
  ORVIK_TRY(ReadApps(value, where, project.apps));
  ORVIK_TRY(ReadCreated(value, where, project.created));
  // Entries written before "host_name" existed carry the host name as "domain".
  if (project.host_name.empty()) project.host_name = project.domain;
  return project;
}

// ---- encoding ---------------------------------------------------------------------------

OrderedJson ProjectJson(const Project& project) {
  OrderedJson json;
  json["name"] = project.name;
  json["path"] = project.path;
  json["host_name"] = project.host_name;
  // An older entry keeps its domain after decoding, so it is written back with both keys.
  if (!project.domain.empty()) json["domain"] = project.domain;
  json["port"] = project.port;
  // No apps is written as null rather than [], and ReadApps takes null as an empty list.
  json["apps"] = project.apps.empty() ? OrderedJson(nullptr) : OrderedJson(project.apps);
  json["created"] = FormatRFC3339Nano(project.created);
  return json;
}

// ---- file -------------------------------------------------------------------------------

// Holds an exclusive flock for as long as it lives (the lock goes with the descriptor).
class FileLock {
 public:
  static Result<FileLock> Acquire(const std::string& path) {
    // Never through a link: a dangling one would have us create a file wherever it points.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) return Fail(Error::FromErrno(errno).Wrap("open " + path));
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return Fail(Error::FromErrno(code).Wrap("lock " + path));
    }
    return FileLock(fd);
  }
  // Emptying the source keeps the lock held when the object Acquire moved from is destroyed.
  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

Result<Registry> LoadFrom(const std::string& path) {
  auto data = fs::ReadFile(path);
  if (!data) {
    // Before the first save there is no file, which counts as an empty registry. Other read errors
    // must not: the next update would write an almost empty list over the existing one.
    if (data.error().IsNotExist()) return Registry{};
    return Fail(data.error());
  }
  return DecodeRegistry(*data);
}

Status WriteTo(const std::string& path, const Registry& registry) {
  return fs::WriteFileAtomic(path, EncodeRegistry(registry), kFileMode);
}

}  // namespace

void Registry::Put(const Project& project) {
  // The name is the key. An entry with the same name is replaced whole, `created` included, and
  // keeps its position; a new one goes to the end.
  if (Project* existing = Find(project.name)) {
    *existing = project;
  } else {
    projects.push_back(project);
  }
}

bool Registry::Remove(const std::string& name) {
  for (auto it = projects.begin(); it != projects.end(); ++it) {
    if (it->name == name) {
      // erase invalidates the iterator, so the loop must end here; only the first match is
      // removed.
      projects.erase(it);
      return true;
    }
  }
  return false;
}

// The pointer refers into `projects`, so it must not be kept across a Put or Remove.
Project* Registry::Find(const std::string& name) {
  for (auto& project : projects) {
    if (project.name == name) return &project;
  }
  return nullptr;
}

Status Registry::RegisterProject(const std::string& name, const std::string& path,
                                 const std::string& host_name, const std::string& domain, int port,
                                 const std::vector<std::string>& apps, const Timestamp& created) {
  Project project{.name = name,
                  .path = path,
                  .host_name = host_name,
                  .domain = domain,
                  .port = port,
                  .apps = apps,
                  .created = created};
  Put(project);
  // Only this one entry is put into the file's current content, because the caller's copy may be
  // out of date. If saving fails, that copy still holds the project.
  return UpdateRegistry([&](Registry& current) {
    current.Put(project);
    return true;
  });
}

Status Registry::UnregisterProject(const std::string& name) {
  // A name missing from this copy ends here with success, without a look at the file.
  if (!Remove(name)) return Ok();
  // Another process may have removed it already; then there is nothing to write.
  return UpdateRegistry([&](Registry& current) { return current.Remove(name); });
}

Result<std::string> RegistryPath() {
  auto config_dir = fs::UserConfigDir();
  if (!config_dir) return Fail(config_dir.error());
  std::string folder = fs::Join(*config_dir, kFolderName);
  // Done for loads as well as saves, so the folder exists by the time the lock file is opened in
  // it.
  ORVIK_TRY(fs::MkdirAll(folder, kFolderMode));
  return fs::Join(folder, kFileName);
}

Result<Registry> LoadRegistry() {
  auto path = RegistryPath();
  if (!path) return Fail(path.error());
  return LoadFrom(*path);
}

// Writes the given registry whole. The lock only keeps writers apart: entries that others added
// since this copy was loaded are dropped, so single changes belong in UpdateRegistry.
Status SaveRegistry(const Registry& registry) {
  auto path = RegistryPath();
  if (!path) return Fail(path.error());
  auto lock = FileLock::Acquire(*path + kLockSuffix);
  if (!lock) return Fail(lock.error());
  return WriteTo(*path, registry);
}

// `change` runs with the lock held and must not call UpdateRegistry or SaveRegistry itself: the
// second flock, on a new descriptor, would wait for the first for ever.
Status UpdateRegistry(const std::function<bool(Registry&)>& change) {
  auto path = RegistryPath();
  if (!path) return Fail(path.error());
  auto lock = FileLock::Acquire(*path + kLockSuffix);
  if (!lock) return Fail(lock.error());
  // Must come after the lock. Read earlier, the list could miss an entry another process saves in
  // between, and writing it back would lose that entry.
  auto registry = LoadFrom(*path);
  if (!registry) return Fail(registry.error());
  if (!change(*registry)) return Ok();
  return WriteTo(*path, *registry);
}

Status SetProjectHostName(const std::string& name, const std::string& host_name) {
  return UpdateRegistry([&](Registry& registry) {
    Project* project = registry.Find(name);
    // An unknown name leaves the file untouched, and the caller still gets Ok.
    if (project == nullptr) return false;
    project->host_name = host_name;
    return true;
  });
}

std::string EncodeRegistry(const Registry& registry) {
  // Set up as an array so that an empty registry is written as [] and not null.
  OrderedJson projects = OrderedJson::array();
  for (const auto& project : registry.projects) projects.push_back(ProjectJson(project));
  OrderedJson document;
  document["projects"] = std::move(projects);
  // Paths may hold bytes that are not UTF-8, on which a strict dump would throw. They are
  // replaced, so such a path does not read back unchanged.
  return document.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

// Empty text is a parse error; null, or an object without "projects", gives an empty registry.
Result<Registry> DecodeRegistry(std::string_view text) {
  auto parsed = jsonio::Parse<Json>(text);
  if (!parsed) return Fail(parsed.error());
  const Json& document = *parsed;
  Registry registry;
  if (document.is_null()) return registry;
  if (!document.is_object()) return Fail(TypeError(document, "registry", "object"));
  const Json* projects = Field(document, "projects");
  if (projects == nullptr) return registry;
  if (!projects->is_array()) return Fail(TypeError(*projects, "projects", "array"));
  // One bad entry fails the whole decode. If it were skipped, the next update would write the
  // shorter list back and lose it.
  for (size_t i = 0; i < projects->size(); ++i) {
    auto project = DecodeProject((*projects)[i], i);
    if (!project) return Fail(project.error());
    registry.projects.push_back(std::move(*project));
  }
  return registry;
}

}  // namespace orvik::config

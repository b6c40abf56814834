// The per-user list of projects this tool has created ("projects.json" in the folder
// "orvik-manager" of the user's configuration folder), shown and edited by the dashboard.
//
// Several orvik processes may change the registry at the same moment. Every change that reads
// and then writes the file does so under an exclusive flock on "projects.json.lock" beside it,
// re-reading the file under that lock, and the file is replaced atomically, so no process's
// entry is lost and readers never see half a file. A damaged file is never overwritten: the
// decoding error is returned and the file stays as it is.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/time.h"

namespace orvik::config {

struct Project {
  std::string name;       // last element of the project directory's absolute path
  std::string path;       // absolute project directory
  std::string host_name;  // site host name
  std::string domain;     // older key for the host name; written only when not empty
  int port = 0;
  std::vector<std::string> apps;  // app names; written as null when empty
  Timestamp created;

  bool operator==(const Project&) const = default;
};

struct Registry {
  std::vector<Project> projects;

  bool operator==(const Registry&) const = default;

  // Replaces the first project with the same name (exact bytes) in place, or appends it.
  // Changes this registry first, then records the same change in the file under the lock;
  // returns the error of that (the in-memory change stays even then).
  Status RegisterProject(const std::string& name, const std::string& path,
                         const std::string& host_name, const std::string& domain, int port,
                         const std::vector<std::string>& apps, const Timestamp& created);
  // Removes the first project with that name, here and in the file. An unknown name is a
  // success that writes nothing.
  Status UnregisterProject(const std::string& name);

  // In-memory only: the same rules, without touching the file.
  void Put(const Project& project);
  bool Remove(const std::string& name);  // false: not listed
  Project* Find(const std::string& name);
};

// The registry file's path; creates its folder (mode 0755, with parents) when missing.
Result<std::string> RegistryPath();

// No file gives an empty registry. Read and decoding errors are returned unchanged. An entry
// with an empty host name and a domain gets the domain as its host name.
Result<Registry> LoadRegistry();

// Writes the whole registry (mode 0644, atomically, under the lock), replacing whatever the
// file held: for read-modify-write use UpdateRegistry.
Status SaveRegistry(const Registry& registry);

// Loads the file under the lock, lets `change` edit it, and writes the result when `change`
// returns true. Load errors (a damaged file) are returned before `change` runs.
Status UpdateRegistry(const std::function<bool(Registry&)>& change);

// Sets the host name of the first entry with that name; an unregistered project is not added
// and nothing is written for it.
Status SetProjectHostName(const std::string& name, const std::string& host_name);

// The file form: JSON, two-space indent, no line feed at the end; invalid UTF-8 in names or
// paths is written as U+FFFD.
std::string EncodeRegistry(const Registry& registry);
// Decoding errors: the JSON syntax error, "json: cannot unmarshal ..." for a value of the
// wrong kind, or the time parsing error of a "created" value.
Result<Registry> DecodeRegistry(std::string_view json);

}  // namespace orvik::config

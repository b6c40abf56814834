// Choosing the host SSH key (a file or a folder) that the backend container mounts.
#pragma once

#include <ostream>
#include <string>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace orvik::site {

using fs::ExpandTilde;

// Remembers the absolute form of `path` (tilde expanded) for the compose file's mount.
// Errors: "path cannot be empty", "invalid path: <cause>", "path does not exist: <path>",
// "failed to read path: <cause>", "failed to save SSH key path: <cause>".
// The mount is part of the backend's definition: when `project_dir` holds a project whose backend
// runs, its compose.yml is rewritten and the backend recreated; otherwise one line says that
// `orvik run` applies it.
Status ImportSSHKey(const std::string& path, std::ostream& out, ProcessRunner& runner,
                    const std::string& project_dir = ".");

}  // namespace orvik::site

// Choosing the host SSH key (a file or a folder) that the backend container mounts.
#pragma once

#include <string>

#include "platform/error.h"
#include "platform/fs.h"
#include "routing/deps.h"

namespace orvik::site {

using fs::ExpandTilde;

// Remembers the absolute form of `path` (tilde expanded) for the compose file's mount.
// Errors: "path cannot be empty", "invalid path: <cause>", "path does not exist: <path>",
// "failed to read path: <cause>", "failed to save SSH key path: <cause>".
// The mount is part of the backend's definition: when the project folder holds a project whose
// backend runs, its compose.yml is rewritten and the backend recreated; otherwise one line says
// that `orvik run` applies it.
Status ImportSSHKey(const routing::Deps& deps, const std::string& path);

}  // namespace orvik::site

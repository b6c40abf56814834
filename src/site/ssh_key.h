// Choosing the host SSH key (a file or a folder) that the backend container mounts.
#pragma once

#include <ostream>
#include <string>

#include "platform/fs.h"
#include "platform/error.h"

namespace orvik::site {

using fs::ExpandTilde;

// Remembers the absolute form of `path` (tilde expanded) for the compose file's mount.
// Errors: "path cannot be empty", "invalid path: %w", "path does not exist: %s",
// "failed to read path: %w", "failed to save SSH key path: %w".
Status ImportSSHKey(const std::string& path, std::ostream& out);

}  // namespace orvik::site

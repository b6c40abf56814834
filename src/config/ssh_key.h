// The SSH key (file or folder) that the containers mount, remembered per user in
// ~/.orvik_ssh_key_path; without a home folder nothing is remembered.
#pragma once

#include <string>

#include "platform/error.h"

namespace orvik::config {

inline constexpr const char* kSSHKeyPathFile = ".orvik_ssh_key_path";

// The file that holds the remembered path; "" when there is no home folder.
std::string SSHKeyPathFile();
// Stores `path` unchanged, without a line end, owner-only, replacing the file atomically.
Status SaveSSHKeyPath(const std::string& path);
// The remembered path trimmed of white space, or "" when nothing can be read.
std::string GetSSHKeyPath();

}  // namespace orvik::config

// Facts about a project folder shared by every command that works on its site.
#pragma once

#include <string>

namespace orvik::config {

// Every project has exactly one Frappe site, named like the compose service that serves it.
inline constexpr const char* kSiteName = "frontend";

// The project keeps the bench's "sites" folder on the host (older layouts, bind mounts) rather
// than only in the container's named volume.
bool HasLocalSitesDir(const std::string& project_dir);

}  // namespace orvik::config

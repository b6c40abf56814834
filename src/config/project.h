// Facts about a project folder shared by every command that works on its site.
#pragma once

#include <string>
#include <string_view>

namespace orvik::config {

// Every project has exactly one Frappe site, named like the compose service that serves it.
inline constexpr const char* kSiteName = "frontend";
// Written in the project folder once the site exists and its apps are installed.
inline constexpr const char* kSiteMarker = ".site-initialized";

// The project keeps the bench's "sites" folder on the host (older layouts, bind mounts) rather
// than only in the container's named volume.
bool HasLocalSitesDir(const std::string& project_dir);

// The name Compose gives the stack of the project in `folder` (and puts in front of its volumes'
// names): the folder's base name in lower case, without characters other than a-z, 0-9, "_" and
// "-", and without leading "_" or "-".
std::string ComposeProjectName(std::string_view folder);

}  // namespace orvik::config

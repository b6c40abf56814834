// The fixed names the site commands share: the site, and the bench and sites folders inside the
// backend container.
#pragma once

#include "config/project.h"

namespace orvik::site {

// Every project has exactly one site, named like the compose service that serves it.
using config::kSiteName;
using config::kSiteMarker;
inline constexpr const char* kBenchDir = "/home/frappe/frappe-bench";
inline constexpr const char* kContainerSitesDir = "/home/frappe/frappe-bench/sites";

}  // namespace orvik::site

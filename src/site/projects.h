// `orvik list`: the projects of the registry, as a table for people or as JSON for scripts (the
// dashboard's list without the terminal).
#pragma once

#include <string>

#include "config/registry.h"
#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::site {

// Columns NAME, URL (the host name), FOLDER, CREATED, each as wide as its widest cell; an empty
// registry gives a one-line hint instead.
std::string ProjectsTable(const config::Registry& registry);
// One JSON array of {"name","url","path","port","apps","created" (RFC 3339)}; "[]" when empty.
std::string ProjectsJSON(const config::Registry& registry);

// Loads the registry and prints it in the form asked for. Error: "failed to read the projects
// registry: <cause>".
Status ListProjects(const routing::Deps& deps, bool json);

}  // namespace orvik::site

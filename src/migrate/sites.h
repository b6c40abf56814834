// The project's Frappe sites as the migration sees them: on the host when the project keeps a
// "sites" folder of its own, otherwise inside the backend container ("docker compose exec", or a
// one-off "docker compose run --rm" container when the stack is down).
#pragma once

#include <string>
#include <vector>

#include "config/project.h"
#include "platform/error.h"
#include "platform/process.h"
#include "routing/routing.h"

namespace orvik::migrate {

// The one site of the current layout, and the sites folder's entry that is never a site.
using config::kSiteName;
inline constexpr const char* kAssetsName = "assets";

using config::HasLocalSitesDir;

// Each function takes the route of the run modes: simulation stands in for the container when the
// project has no sites folder of its own.

// The site folders' names. Host: the directories in `dir`/sites, in name order (links are not
// sites); error: the folder cannot be read. Simulation mode without a local folder: none.
// Container: the names the site listing prints; error "failed to list sites in container: <cause>
// (output: <output>)" when the run fallback fails too.
Result<std::vector<std::string>> ListSitesDirs(ProcessRunner& runner, const std::string& dir,
                                               routing::Route route);

// The newest "*-database.sql.gz" in the site's "private/backups", relative to the project (host)
// or to the bench folder (container); among equal times the first name wins. Errors: the
// folder's read error, "no database backup found", "failed to find backup in container: <cause>
// (output: <output>)", "no database backup found in container".
Result<std::string> FindLatestBackup(ProcessRunner& runner, const std::string& dir,
                                     routing::Route route, const std::string& site);

// Renames sites/`from` to sites/`to`: on the host, not at all in simulation mode without a local
// folder, else in the container ("failed to rename site in container: <cause> (output: <output>)").
Status RenameSiteDir(ProcessRunner& runner, const std::string& dir, routing::Route route,
                     const std::string& from, const std::string& to);

// The alias sites/`site` -> "frontend" that keeps an old site name reaching the site: made on the
// host in simulation mode or with a local folder, else by "ln -s -f" through the generic command
// routing. Failures are ignored: the alias is a convenience.
void CreateAliasLink(ProcessRunner& runner, const std::string& dir, routing::Route route,
                     const std::string& site);

// Removes sites/`site` only when it is a link whose target is "frontend" (where CreateAliasLink
// put it), so that renaming the site folder back to that name can succeed. Failures are ignored.
void RemoveAliasLink(ProcessRunner& runner, const std::string& dir, routing::Route route,
                     const std::string& site);

}  // namespace orvik::migrate

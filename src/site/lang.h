// Moving one language's translations between the apps in the backend container and a CSV file
// on the host. The work inside the container is done by the carried translation script, which
// is put there for the duration of the command and removed on every path afterwards.
#pragma once

#include <ostream>
#include <string>

#include "platform/error.h"
#include "platform/process.h"
#include "routing/deps.h"

namespace orvik::site {

// Writes the translation script to a private folder of the temporary directory (as
// "manage_lang.py", mode 0644) and copies it into the bench folder of the backend container.
// Returns the host copy's path. Errors: "failed to write temp manage_lang.py on host: <cause>",
// "failed to copy manage_lang.py helper script to container: <cause>" (the host copy is then gone).
Result<std::string> EnsurePythonScriptInContainer(const std::string& project_dir,
                                                  ProcessRunner& runner);
// Deletes the host copy with its folder and the container's copy (after flushing `out`); results
// are ignored.
void RemovePythonScript(const std::string& project_dir, const std::string& host_copy,
                        ProcessRunner& runner, std::ostream& out);

// Collects every app's translations of `language` into the CSV file at `file` (created or
// replaced). Needs no configuration: it works wherever docker compose finds the project.
// Errors: "invalid language code", "invalid file path: <cause>", the script set-up's errors,
// "failed to run export script in container: <cause>", "failed to copy exported file to host:
// <cause>".
Status ExportLang(const routing::Deps& deps, const std::string& language, const std::string& file);

// Writes the CSV file's translations into the apps' PO files, compiles them and clears the
// site's cache. In simulation mode the file need not exist and a project without configuration
// uses the site "localhost". Errors: "invalid language code", "invalid file path: <cause>",
// "file <path> does not exist", "no configuration found: <cause>", the script set-up's errors,
// "failed to copy translation file to container: <cause>", "failed to run import script in
// container: <cause>", "failed to compile PO to MO: <cause>", "failed to clear cache: <cause>".
Status ImportLang(const routing::Deps& deps, const std::string& language, const std::string& file);

}  // namespace orvik::site

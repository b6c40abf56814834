/*
 * Moves one language's translations between a CSV file on the host and the backend container by
 * running a Python helper there. Both directions share one frame: validate the request, put the
 * script into the container, run the direction's own steps, then remove the script whatever those
 * steps returned. Export runs the script and copies its CSV out; import copies the CSV in, runs
 * the script, compiles the result and clears the site's cache. The first failing step ends the
 * sequence, and its error reaches the caller after the script is removed.
 */
#include "site/lang.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "compose/embedded.h"
#include "config/config.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "routing/attach.h"
#include "routing/docker.h"
#include "routing/routing.h"
#include "site/paths.h"

namespace orvik::site {
namespace {

// Used for the host copy, the container copy and the final rm alike, so the three stay in step;
// the error messages further down spell the name out themselves.
constexpr const char* kScriptName = "manage_lang.py";
constexpr const char* kExportFile = "temp_export.csv";
constexpr const char* kImportFile = "temp_import.csv";

// The "backend:" prefix marks the container's side of a compose cp: kExportFile gives
// "backend:/home/frappe/frappe-bench/temp_export.csv". Copy works in either direction, depending
// on which argument carries the prefix.
std::string ContainerPath(const char* name) {
  return std::string("backend:") + kBenchDir + "/" + name;
}

using routing::Attach;
using routing::RunAttached;

Command InBackend(const std::string& project_dir, std::vector<std::string> words) {
  return routing::BackendExec(project_dir, std::move(words));
}

Command Copy(const std::string& project_dir, const std::string& from, const std::string& to) {
  return routing::ComposeCommand(project_dir, {"cp", from, to});
}

// Interpreter, script and CSV are relative names, so this relies on the command starting in the
// bench folder, which is where ContainerPath places the files.
Command RunScript(const std::string& project_dir, const char* action, const std::string& language,
                  const char* csv) {
  return InBackend(project_dir, {"env/bin/python", kScriptName, action, language, csv});
}

// A folder of our own: two runs at once would otherwise write over each other's copy.
Result<std::string> WriteHostCopy() {
  auto folder = fs::MakeTempDir("orvik-lang-");
  if (!folder) return Fail(folder.error());
  std::string path = fs::Join(*folder, kScriptName);
  // Mode 0644 keeps the script readable for users other than its owner, as the container's user
  // need not match the host's.
  Status written = fs::WriteFile(path, compose::embedded::ManageLangScript(), 0644);
  if (!written) {
    ::rmdir(folder->c_str());
    return Fail(written.error());
  }
  return path;
}

// The file goes first because rmdir only removes an empty folder. The folder is derived from the
// path, so pass only a path that WriteHostCopy returned.
void RemoveHostCopy(const std::string& host_copy) {
  ::unlink(host_copy.c_str());
  ::rmdir(fs::Dir(host_copy).c_str());
}

struct Request {
  std::string language;
  std::string file;  // absolute
};

Result<Request> ReadRequest(const std::string& language, const std::string& file) {
  // Surrounding blanks are dropped, so " de " becomes "de" and a blank-only code is refused before
  // docker is involved.
  Request request{.language = text::TrimSpace(language)};
  if (request.language.empty()) return Fail("invalid language code");
  // An absolute path names the same file whatever folder a later command is started from.
  auto abs = fs::Abs(file);
  if (!abs) return Fail(abs.error().Wrap("invalid file path"));
  request.file = *abs;
  return request;
}

// The script leaves its CSV in the container, and only a successful run is followed by the copy to
// the host. The closing rm has its result discarded, so a failed clean-up does not turn a finished
// export into an error.
Status RunExport(const std::string& project_dir, const Request& request, ProcessRunner& runner,
                 std::ostream& out) {
  ORVIK_TRY_WRAP(
      RunAttached(runner, RunScript(project_dir, "export", request.language, kExportFile),
                  Attach::kOutput, out),
      "failed to run export script in container");
  ORVIK_TRY_WRAP(RunAttached(runner, Copy(project_dir, ContainerPath(kExportFile), request.file),
                             Attach::kOutput, out),
                 "failed to copy exported file to host");
  (void)RunAttached(runner, InBackend(project_dir, {"rm", kExportFile}), Attach::kQuiet, out);
  out << fmt::format("Successfully exported translations to {}\n", request.file);
  return Ok();
}

// The order matters: the script needs the CSV in place, the compile step needs the PO files the
// script wrote, and the cache is cleared last so that the site does not go on serving texts cached
// before the compile. The two bench commands follow the route chosen from the run modes, while the
// copy, the script and the rm address the backend directly.
Status RunImport(const routing::Deps& deps, const Request& request, const std::string& site) {
  const std::string& project_dir = deps.project_dir;
  ProcessRunner& runner = deps.runner;
  std::ostream& out = deps.console.Out();
  const routing::Route route = routing::RouteFor(deps.modes);
  ORVIK_TRY_WRAP(RunAttached(runner, Copy(project_dir, request.file, ContainerPath(kImportFile)),
                             Attach::kOutput, out),
                 "failed to copy translation file to container");
  ORVIK_TRY_WRAP(
      RunAttached(runner, RunScript(project_dir, "import", request.language, kImportFile),
                  Attach::kOutput, out),
      "failed to run import script in container");
  out << "Compiling PO files to MO format...\n";
  Command compile = routing::BenchCommand(route, routing::Terminal::kNone, project_dir,
                                          {"compile-po-to-mo", "--locale", request.language});
  ORVIK_TRY_WRAP(RunAttached(runner, std::move(compile), Attach::kOutput, out),
                 "failed to compile PO to MO");
  out << fmt::format("Clearing cache for site {}...\n", site);
  Command clear = routing::BenchCommand(route, routing::Terminal::kNone, project_dir,
                                        {"--site", site, "clear-cache"});
  ORVIK_TRY_WRAP(RunAttached(runner, std::move(clear), Attach::kOutput, out),
                 "failed to clear cache");
  (void)RunAttached(runner, InBackend(project_dir, {"rm", kImportFile}), Attach::kQuiet, out);
  out << "Successfully imported and applied translations.\n";
  return Ok();
}

// Only a missing file (ENOENT) is reported here. Any other stat failure, such as a denied
// permission, passes and is left to the copy step. Simulation skips the look at the disk
// altogether.
Status CheckInputExists(const routing::RunModes& modes, const std::string& file) {
  if (modes.simulation) return Ok();
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 && errno == ENOENT) {
    return Fail(fmt::format("file {} does not exist", file));
  }
  return Ok();
}

// The configuration is loaded only to prove that there is one; the site's name is a constant and
// is not read from it. The simulation fallback comes second, so a simulated run with a loadable
// configuration still uses kSiteName.
Result<std::string> ImportSite(const routing::Deps& deps) {
  auto cfg = config::LoadConfig(deps.project_dir);
  if (cfg) return std::string(kSiteName);
  if (deps.modes.simulation) return std::string("localhost");
  return Fail(cfg.error().Wrap("no configuration found"));
}

}  // namespace

Result<std::string> EnsurePythonScriptInContainer(const std::string& project_dir,
                                                  ProcessRunner& runner) {
  auto host_copy = WriteHostCopy();
  if (!host_copy)
    return Fail(host_copy.error().Wrap("failed to write temp manage_lang.py on host"));
  Status copied = runner.Run(Copy(project_dir, *host_copy, ContainerPath(kScriptName)));
  if (!copied) {
    // The caller receives no path on failure and could not delete the host copy itself.
    RemoveHostCopy(*host_copy);
    return Fail(copied.error().Wrap("failed to copy manage_lang.py helper script to container"));
  }
  return host_copy;
}

void RemovePythonScript(const std::string& project_dir, const std::string& host_copy,
                        ProcessRunner& runner, std::ostream& out) {
  RemoveHostCopy(host_copy);
  (void)RunAttached(runner, InBackend(project_dir, {"rm", kScriptName}), Attach::kQuiet, out);
}

Status ExportLang(const routing::Deps& deps, const std::string& language, const std::string& file) {
  auto request = ReadRequest(language, file);
  if (!request) return Fail(request.error());
  const std::string& project_dir = deps.project_dir;
  ProcessRunner& runner = deps.runner;
  std::ostream& out = deps.console.Out();
  out << fmt::format("Exporting {} translations to {}...\n", request->language, request->file);
  auto script = EnsurePythonScriptInContainer(project_dir, runner);
  if (!script) return Fail(script.error());
  Status result = RunExport(project_dir, *request, runner, out);
  // The result is held in a variable rather than returned at once, so this clean-up runs after a
  // failed export too. Keep early returns out from between the set-up and this call.
  RemovePythonScript(project_dir, *script, runner, out);
  return result;
}

Status ImportLang(const routing::Deps& deps, const std::string& language, const std::string& file) {
  auto request = ReadRequest(language, file);
  if (!request) return Fail(request.error());
  // The input file and the configuration are checked before the script is set up, so these errors
  // leave nothing to remove.
  ORVIK_TRY(CheckInputExists(deps.modes, request->file));
  auto site = ImportSite(deps);
  if (!site) return Fail(site.error());
  const std::string& project_dir = deps.project_dir;
  ProcessRunner& runner = deps.runner;
  std::ostream& out = deps.console.Out();
  out << fmt::format("Importing {} translations from {}...\n", request->language, request->file);
  auto script = EnsurePythonScriptInContainer(project_dir, runner);
  if (!script) return Fail(script.error());
  Status result = RunImport(deps, *request, *site);
  RemovePythonScript(project_dir, *script, runner, out);
  return result;
}

}  // namespace orvik::site

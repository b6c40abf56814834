// Small edits to the framework's sources: the setup wizard's default language, and the
// framework's own update notifications switched off or back on. Each edit swaps exact known
// fragments, so running it again changes nothing.
//
// The sources live in one of two places. In the development layout the project's apps folder
// is on the host and mounted into the containers; elsewhere the apps folder is a named volume,
// and only the backend container can reach the files. The edits are the same in both places;
// only reading and writing the files differs (see FrameworkSources).
//
// Files are handled as bytes (CRLF files included). A changed file is replaced atomically and
// keeps its mode and owner; an unchanged file is not touched.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"

namespace orvik::provision {

// One pause between two looks for a file; tests pass one that returns at once.
using Pause = std::function<void(std::chrono::seconds)>;
void SleepPause(std::chrono::seconds duration);

// Looks at most this often for the files the first two patches wait for on the host.
inline constexpr int kPatchFileLooks = 30;

// The three files, below the project directory.
std::string SetupWizardPath(const std::string& project_dir);
std::string FrameworkHooksPath(const std::string& project_dir);
std::string DeskScriptPath(const std::string& project_dir);

// The bench folder inside the project image, where the apps volume is mounted below.
inline constexpr const char* kContainerBenchDir = "/home/frappe/frappe-bench";

enum class FrameworkFile { kSetupWizard, kHooks, kDeskScript };

// Reads and writes the three files in one place.
class FrameworkSources {
 public:
  virtual ~FrameworkSources() = default;
  // The file's bytes, or nullopt when there is no such file. With `wait`, a place whose files
  // may still be on their way looks again for a while first.
  virtual Result<std::optional<std::string>> Read(FrameworkFile file, bool wait) = 0;
  // Replaces the file's bytes, keeping its mode and owner.
  virtual Status Write(FrameworkFile file, std::string_view bytes) = 0;
  // The cause given when a file the patch needs is not there.
  virtual std::string NotFound(FrameworkFile file) const = 0;
};

// The project's apps folder on the host. A waiting read looks up to kPatchFileLooks times, with
// a pause of one second after each miss but the last: the containers may still be copying the
// framework into the folder.
class HostSources : public FrameworkSources {
 public:
  HostSources(std::string project_dir, Pause pause);
  Result<std::optional<std::string>> Read(FrameworkFile file, bool wait) override;
  Status Write(FrameworkFile file, std::string_view bytes) override;
  std::string NotFound(FrameworkFile file) const override;  // "... not found after 30 seconds"

 private:
  std::string Path(FrameworkFile file) const;
  std::string project_dir_;
  Pause pause_;
};

// The running backend service's copy, reached through "docker compose exec -T backend" in the
// project directory; never waits (the stack is up, the files are there or never will be).
// Reading is `cat` (a non-zero exit whose error says "No such file or directory" means the file
// is missing). Writing goes through the container's own user, so the files keep the image
// user's ownership: `tee PATH.orvik-new` fed the new bytes, `chmod --reference=PATH`, then
// `mv -f` over PATH.
class ContainerSources : public FrameworkSources {
 public:
  ContainerSources(ProcessRunner& runner, std::string project_dir);
  Result<std::optional<std::string>> Read(FrameworkFile file, bool wait) override;
  Status Write(FrameworkFile file, std::string_view bytes) override;
  std::string NotFound(
      FrameworkFile file) const override;  // "... not found in the backend container"

  // The file's path inside the container.
  static std::string Path(FrameworkFile file);

 private:
  // Runs "docker compose exec -T backend ARGS..."; the failure carries the child's last error line.
  Status Exec(std::vector<std::string> args, std::string input, Outcome* outcome);
  ProcessRunner& runner_;
  std::string project_dir_;
};

// The setup wizard edit on a text; returns whether it changed anything.
bool PatchSetupWizardText(std::string& text);

// Reads setup_wizard.js (waiting), makes the wizard default to Vietnamese, and prints its
// success line to `out` when it changed the file.
Status PatchSetupWizard(FrameworkSources& sources, std::ostream& out);
// Reads hooks.py (waiting) and comments out the background update check; then comments out
// desk.js's pop-up call when that file exists.
Status DisableUpdateCheck(FrameworkSources& sources, std::ostream& out);
// Restores both (no waiting; success at once when hooks.py is missing).
Status EnableUpdateCheck(FrameworkSources& sources, std::ostream& out);

// The same three on the host's apps folder of `project_dir`.
Status PatchSetupWizardJS(const std::string& project_dir, std::ostream& out,
                          const Pause& pause = SleepPause);
Status PatchDisableUpdateCheck(const std::string& project_dir, std::ostream& out,
                               const Pause& pause = SleepPause);
Status PatchEnableUpdateCheck(const std::string& project_dir, std::ostream& out);

}  // namespace orvik::provision

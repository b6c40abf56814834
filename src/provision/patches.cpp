/*
 * Changes three of the framework's source files by exact text swaps: the setup wizard's default
 * language, and the update check in the hooks file and the desk script. The patch functions see
 * only the FrameworkSources interface: they read a text, swap in memory, write it back if it
 * changed, and then print a success line. HostSources reaches the files below the project
 * directory, ContainerSources by running commands in the backend container, and both take the
 * locations from RelativePath. A read ends in failure, a missing file or a text, and callers test
 * for these in that order.
 */
#include "provision/patches.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/text.h"
#include "routing/docker.h"

namespace orvik::provision {
namespace {

// The comma is part of the fragment, so cutting it out leaves the neighbouring properties properly
// separated.
constexpr std::array<std::string_view, 2> kWizardFragments = {"default: \"English\",",
                                                              "default: 'English',"};

// The one statement in the written forms that framework releases and formatters produced.
constexpr std::array<std::string_view, 12> kWizardStatements = {
    "let session_language = "
    "frappe.setup.utils.get_language_name_from_code(frappe.boot.lang || "
    "navigator.language) || \"English\";",
    "let session_language = "
    "frappe.setup.utils.get_language_name_from_code(frappe.boot.lang || "
    "navigator.language) || 'English';",
    "let session_language = frappe.wizard.values.language || "
    "frappe.setup.utils.get_language_name_from_code(frappe.boot.lang || "
    "navigator.language) || \"English\";",
    "let session_language = frappe.wizard.values.language || "
    "frappe.setup.utils.get_language_name_from_code(frappe.boot.lang || "
    "navigator.language) || 'English';",
    "let session_language =\n"
    "\tfrappe.setup.utils.get_language_name_from_code(\n"
    "\t\tfrappe.boot.lang || navigator.language\n"
    "\t) ||\n"
    "\t\"English\";",
    "let session_language =\n"
    "\tfrappe.setup.utils.get_language_name_from_code(\n"
    "\t\tfrappe.boot.lang || navigator.language\n"
    "\t) ||\n"
    "\t'English';",
    "let session_language =\n"
    "\tfrappe.wizard.values.language ||\n"
    "\tfrappe.setup.utils.get_language_name_from_code(\n"
    "\t\tfrappe.boot.lang || navigator.language\n"
    "\t) ||\n"
    "\t\"English\";",
    "let session_language =\n"
    "\t\t\t\t\tfrappe.setup.utils.get_language_name_from_code(\n"
    "\t\t\t\t\t\tfrappe.boot.lang || navigator.language\n"
    "\t\t\t\t\t) ||\n"
    "\t\t\t\t\t\"English\";",
    "let session_language =\n"
    "\t\t\t\t\tfrappe.setup.utils.get_language_name_from_code(\n"
    "\t\t\t\t\t\tfrappe.boot.lang || navigator.language\n"
    "\t\t\t\t\t) ||\n"
    "\t\t\t\t\t'English';",
    "let session_language =\n"
    "\t\t\t\t\tfrappe.wizard.values.language ||\n"
    "\t\t\t\t\tfrappe.setup.utils.get_language_name_from_code(\n"
    "\t\t\t\t\t\tfrappe.boot.lang || navigator.language\n"
    "\t\t\t\t\t) ||\n"
    "\t\t\t\t\t\"English\";",
    "let session_language =\n"
    "\t\t\t\t\tcurrent_selection ||\n"
    "\t\t\t\t\tfrappe.setup.utils.get_language_name_from_code(\n"
    "\t\t\t\t\t\tfrappe.boot.lang || navigator.language\n"
    "\t\t\t\t\t) ||\n"
    "\t\t\t\t\t\"English\";",
    "let session_language =\n"
    "\t\t\t\t\tfrappe.setup.utils.get_language_name_from_code(\n"
    "\t\t\t\t\t\tcurrent_selection || frappe.boot.lang || navigator.language\n"
    "\t\t\t\t\t) ||\n"
    "\t\t\t\t\t\"English\";",
};

// Every searched statement mentions navigator.language and this text does not, so patched code is
// not matched again. It is a single line whatever layout it replaces.
constexpr std::string_view kWizardReplacement =
    "let session_language = frappe.wizard.values.language || "
    "frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || \"Vietnamese\";";

// A commented form is the comment sign, one space and the active form. Searching for the active
// text therefore also hits commented text, and enabling recognises only this exact spacing.
constexpr std::string_view kCheckTaskActive = "\"frappe.utils.change_log.check_for_update\"";
constexpr std::string_view kCheckTaskCommented = "# \"frappe.utils.change_log.check_for_update\"";
constexpr std::string_view kPopupActive = "this.show_update_available();";
constexpr std::string_view kPopupCommented = "// this.show_update_available();";

// Replaces every occurrence, scanning on after each replacement (so a replacement that contains
// `from` is not replaced again); returns whether anything was replaced.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  bool changed = false;
  // `from` must not be empty, as an empty string would match at each position and the loop would
  // not end.
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos)) {
    text.replace(pos, from.size(), to);
    // Commenting out the popup call shows why this step is needed: the new text holds the old one
    // three characters in, so a search from the unmoved position would find it again and again.
    pos += to.size();
    changed = true;
  }
  return changed;
}

// Turns "a\nb" into "a\r\nb". The input must have bare line feeds, since one already preceded by a
// carriage return would get a second. A text of one line comes back unchanged.
std::string WithCRLF(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// stat follows links, so a link whose target is gone counts as absent, while a directory of that
// name would count as present.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool WaitForFile(const std::string& path, const Pause& pause) {
  for (int look = 1; look <= kPatchFileLooks; ++look) {
    if (FileExists(path)) return true;
    // The last look is not followed by a pause, as nothing would be checked after it.
    if (look < kPatchFileLooks) pause(std::chrono::seconds(1));
  }
  return false;
}

// Replaces the file (the target when `path` is a link) atomically, keeping its mode, and its
// owner where we are allowed to: a root run must not hand the container's files to root.
Status ReplaceFile(const std::string& path, std::string_view data) {
  struct stat before {};
  // Mode and owner are taken before the write, because afterwards the path may lead to a new file
  // with the current user as owner.
  if (::stat(path.c_str(), &before) != 0) return Fail(Error::FromErrno(errno).Wrap("stat " + path));
  char resolved[PATH_MAX];
  // Renaming over a link would replace the link itself, so the resolved target is written. If
  // resolving fails, the path is used as given.
  std::string target = ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
  // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
  // that st_mode also carries.
  ORVIK_TRY(fs::WriteFileAtomic(target, data, before.st_mode & 07777));
  struct stat after {};
  if (::stat(target.c_str(), &after) == 0 &&
      (after.st_uid != before.st_uid || after.st_gid != before.st_gid)) {
    if (::chown(target.c_str(), before.st_uid, before.st_gid) != 0) {
      // Only root may give a file away; anyone else now owns the rewritten file, which is
      // still readable and writable by the same user as before.
    }
  }
  return Ok();
}

// Below the bench folder, on the host (the project directory) and in the container alike.
std::string_view RelativePath(FrameworkFile file) {
  switch (file) {
    case FrameworkFile::kSetupWizard:
      return "apps/frappe/frappe/desk/page/setup_wizard/setup_wizard.js";
    case FrameworkFile::kHooks:
      return "apps/frappe/frappe/hooks.py";
    case FrameworkFile::kDeskScript:
      return "apps/frappe/frappe/public/js/frappe/desk.js";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

// The name the messages use: the file's own name.
std::string FileName(FrameworkFile file) { return fs::Base(RelativePath(file)); }

// The name in "not found" causes: the hooks file is named after its framework, as several apps
// have a hooks.py.
std::string MissingName(FrameworkFile file) {
  return file == FrameworkFile::kHooks ? "frappe hooks.py" : FileName(file);
}

// An empty optional passes through as success, so each caller decides whether a missing file
// matters. Only a real read failure gets the file name added here.
Result<std::optional<std::string>> ReadSource(FrameworkSources& sources, FrameworkFile file,
                                              bool wait) {
  auto text = sources.Read(file, wait);
  if (!text) return Fail(text.error().Wrap("failed to read " + FileName(file)));
  return text;
}

// One fragment swap in one file.
struct Swap {
  FrameworkFile file;
  // The views do not own their text, so it must outlive the swap; the callers in this file pass
  // constants and literals.
  std::string_view from;
  std::string_view to;
  // Disabling leaves a file alone that already holds the commented form anywhere: the commented
  // form contains the active one, so swapping again would comment it twice.
  bool unless_to_present;
  std::string_view write_context;
  std::string_view success;
};

// Takes its own copy of the text and edits that. A text without `from` is a quiet success, with no
// write and no message, which makes repeated calls harmless. The success line comes after the
// write, so it is not printed for a change that was not stored.
Status ApplySwap(FrameworkSources& sources, std::string text, const Swap& swap, std::ostream& out) {
  if (!text::Contains(text, swap.from)) return Ok();
  if (swap.unless_to_present && text::Contains(text, swap.to)) return Ok();
  ReplaceAll(text, swap.from, swap.to);
  ORVIK_TRY_WRAP(sources.Write(swap.file, text), swap.write_context);
  out << swap.success << "\n";
  return Ok();
}

// The last line of a child's error output that says something, or "".
std::string LastLine(std::string_view text) {
  // For "a\nError: x\n\n" the end lands on the "x" and the start just after the first line feed,
  // which gives "Error: x". Text of blanks alone gives "".
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return "";
  size_t start = text.find_last_of('\n', end);
  start = start == std::string_view::npos ? 0 : start + 1;
  return std::string(text.substr(start, end + 1 - start));
}

}  // namespace

void SleepPause(std::chrono::seconds duration) { std::this_thread::sleep_for(duration); }

std::string SetupWizardPath(const std::string& project_dir) {
  return fs::Join(project_dir, RelativePath(FrameworkFile::kSetupWizard));
}

std::string FrameworkHooksPath(const std::string& project_dir) {
  return fs::Join(project_dir, RelativePath(FrameworkFile::kHooks));
}

std::string DeskScriptPath(const std::string& project_dir) {
  return fs::Join(project_dir, RelativePath(FrameworkFile::kDeskScript));
}

HostSources::HostSources(std::string project_dir, Pause pause)
    : project_dir_(std::move(project_dir)), pause_(std::move(pause)) {}

std::string HostSources::Path(FrameworkFile file) const {
  return fs::Join(project_dir_, RelativePath(file));
}

Result<std::optional<std::string>> HostSources::Read(FrameworkFile file, bool wait) {
  std::string path = Path(file);
  bool found = wait ? WaitForFile(path, pause_) : FileExists(path);
  // Missing is reported as an empty optional; a file that is there but cannot be read is a failure
  // instead.
  if (!found) return std::nullopt;
  auto text = fs::ReadFile(path);
  if (!text) return Fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

Status HostSources::Write(FrameworkFile file, std::string_view bytes) {
  return ReplaceFile(Path(file), bytes);
}

std::string HostSources::NotFound(FrameworkFile file) const {
  return MissingName(file) + " not found after " + std::to_string(kPatchFileLooks) + " seconds";
}

ContainerSources::ContainerSources(ProcessRunner& runner, std::string project_dir)
    : runner_(runner), project_dir_(std::move(project_dir)) {}

std::string ContainerSources::Path(FrameworkFile file) {
  return std::string(kContainerBenchDir) + "/" + std::string(RelativePath(file));
}

// Runs one program in the backend container. `args` must not be empty, as its first element names
// the program in messages. Pass `outcome` to get the captured output even when the run fails; with
// a null pointer standard output is discarded.
Status ContainerSources::Exec(std::vector<std::string> args, std::string input, Outcome* outcome) {
  // Copied now, because `args` is moved away on the next line.
  std::string program = args.front();
  Command command = routing::BackendExec(project_dir_, std::move(args));
  if (!input.empty()) {
    command.in = Stream::kCapture;
    command.input = std::move(input);
  }
  command.out = outcome != nullptr ? Stream::kCapture : Stream::kNull;
  // Captured even when the caller wants no output, since its last line explains a failure.
  command.err = Stream::kCapture;
  Outcome local;
  Outcome& result = outcome != nullptr ? *outcome : local;
  auto status = runner_.Run(command, &result);
  if (status) return Ok();
  std::string said = LastLine(result.err);
  // The original error is wrapped, not replaced, because Read asks the returned error for the exit
  // code.
  Error cause = said.empty() ? status.error()
                             : Error::Wrapped(status.error().Text() + ": " + said, status.error());
  return Fail(cause.Wrap(program + " in the backend container"));
}

// Looks once and does not wait, whatever the caller asks for.
Result<std::optional<std::string>> ContainerSources::Read(FrameworkFile file, bool /*wait*/) {
  Outcome outcome;
  auto status = Exec({"cat", Path(file)}, "", &outcome);
  if (status) return std::optional<std::string>(std::move(outcome.out));
  // Only cat's own word for a missing file counts as missing: a stopped backend or an exec
  // failure must not pass for a framework without the file.
  if (status.error().ExitCode() > 0 &&
      outcome.err.find("No such file or directory") != std::string::npos) {
    return std::nullopt;
  }
  return Fail(status.error());
}

Status ContainerSources::Write(FrameworkFile file, std::string_view bytes) {
  // `docker cp` (or `compose cp`) would create the file as root; the container's own user
  // writes a sibling and renames it over the file, which keeps the image user's ownership and
  // lets the framework's processes never see a half-written file.
  std::string path = Path(file);
  // Lies in the same folder as the file, so the final mv is a plain rename within one file system.
  std::string staged = path + ".orvik-new";
  // Each step runs only if the one before succeeded, so the real file stays untouched until the
  // complete copy has its mode. tee repeats its input on standard output, which the null outcome
  // discards.
  auto status = Exec({"tee", staged}, std::string(bytes), nullptr);
  // tee creates the copy with default permissions, so the mode is taken from the file it will
  // replace.
  if (status) status = Exec({"chmod", "--reference=" + path, staged}, "", nullptr);
  if (status) status = Exec({"mv", "-f", staged, path}, "", nullptr);
  // After a failure at whichever step, the staged copy is removed and the first error is still the
  // one returned.
  if (!status) {
    if (auto removed = Exec({"rm", "-f", staged}, "", nullptr); !removed) {
      // Best effort: the write error below is the one that matters.
    }
  }
  return status;
}

std::string ContainerSources::NotFound(FrameworkFile file) const {
  return MissingName(file) + " not found in the backend container";
}

// Edits `text` in place and reports whether anything changed, which the caller uses to decide on
// writing. Layouts that are not in the lists are left alone and do not count as an error.
bool PatchSetupWizardText(std::string& text) {
  bool changed = false;
  // The replacement comes first in the expression, so `changed` being true already does not skip
  // later fragments.
  for (std::string_view fragment : kWizardFragments) changed |= ReplaceAll(text, fragment, "");
  for (std::string_view statement : kWizardStatements) {
    if (ReplaceAll(text, statement, kWizardReplacement)) {
      changed = true;
    } else {
      // The listed layouts use bare line feeds, so a file with Windows line ends is matched
      // through a converted copy of the statement.
      changed |= ReplaceAll(text, WithCRLF(statement), kWizardReplacement);
    }
  }
  return changed;
}

// Waits for the wizard file and fails if it does not appear. A file with nothing to patch is a
// success without a write or a message, so this can be run again.
Status PatchSetupWizard(FrameworkSources& sources, std::ostream& out) {
  auto text = ReadSource(sources, FrameworkFile::kSetupWizard, /*wait=*/true);
  if (!text) return Fail(text.error());
  if (!*text) return Fail(sources.NotFound(FrameworkFile::kSetupWizard));
  if (!PatchSetupWizardText(**text)) return Ok();
  ORVIK_TRY_WRAP(sources.Write(FrameworkFile::kSetupWizard, **text),
                 "failed to write patched setup_wizard.js");
  out << "✓ Successfully patched setup_wizard.js to fix default language selection\n";
  return Ok();
}

// The hooks file is required and waited for, while the desk script may be missing. The hooks
// change is written first and stays if the desk step fails; a new run then skips the hooks file,
// as its commented form is present, and goes on to the desk script.
Status DisableUpdateCheck(FrameworkSources& sources, std::ostream& out) {
  auto hooks = ReadSource(sources, FrameworkFile::kHooks, /*wait=*/true);
  if (!hooks) return Fail(hooks.error());
  if (!*hooks) return Fail(sources.NotFound(FrameworkFile::kHooks));
  ORVIK_TRY(ApplySwap(
      sources, std::move(**hooks),
      {.file = FrameworkFile::kHooks,
       .from = kCheckTaskActive,
       .to = kCheckTaskCommented,
       .unless_to_present = true,
       .write_context = "failed to write patched hooks.py",
       .success = "✓ Successfully patched hooks.py to disable background update checking task"},
      out));
  // No wait here: the hooks file has been found by now, and a missing desk script is accepted.
  auto desk = ReadSource(sources, FrameworkFile::kDeskScript, /*wait=*/false);
  if (!desk) return Fail(desk.error());
  if (!*desk) return Ok();
  return ApplySwap(
      sources, std::move(**desk),
      {.file = FrameworkFile::kDeskScript,
       .from = kPopupActive,
       .to = kPopupCommented,
       .unless_to_present = true,
       .write_context = "failed to write patched desk.js",
       .success = "✓ Successfully patched desk.js to disable frontend update notifications popup"},
      out);
}

// Undoes DisableUpdateCheck with `from` and `to` exchanged. Either file may be missing and neither
// is waited for, as there is then nothing to restore. The guard against a present `to` has to be
// off: the commented form contains the active one, so the guard would block each restore.
Status EnableUpdateCheck(FrameworkSources& sources, std::ostream& out) {
  auto hooks = ReadSource(sources, FrameworkFile::kHooks, /*wait=*/false);
  if (!hooks) return Fail(hooks.error());
  if (!*hooks) return Ok();
  ORVIK_TRY(
      ApplySwap(sources, std::move(**hooks),
                {.file = FrameworkFile::kHooks,
                 .from = kCheckTaskCommented,
                 .to = kCheckTaskActive,
                 .unless_to_present = false,
                 .write_context = "failed to write hooks.py",
                 .success = "✓ Successfully restored background update checking task in hooks.py"},
                out));
  auto desk = ReadSource(sources, FrameworkFile::kDeskScript, /*wait=*/false);
  if (!desk) return Fail(desk.error());
  if (!*desk) return Ok();
  return ApplySwap(sources, std::move(**desk),
                   {.file = FrameworkFile::kDeskScript,
                    .from = kPopupCommented,
                    .to = kPopupActive,
                    .unless_to_present = false,
                    .write_context = "failed to write desk.js",
                    .success = "✓ Successfully restored frontend update notifications in desk.js"},
                   out);
}

// The patch on the host's files; `pause` is called between looks while the wizard file has not
// appeared.
Status PatchSetupWizardJS(const std::string& project_dir, std::ostream& out, const Pause& pause) {
  HostSources sources(project_dir, pause);
  return PatchSetupWizard(sources, out);
}

Status PatchDisableUpdateCheck(const std::string& project_dir, std::ostream& out,
                               const Pause& pause) {
  HostSources sources(project_dir, pause);
  return DisableUpdateCheck(sources, out);
}

Status PatchEnableUpdateCheck(const std::string& project_dir, std::ostream& out) {
  // A pause is needed to build the object but is not called, since enabling reads without waiting.
  HostSources sources(project_dir, SleepPause);
  return EnableUpdateCheck(sources, out);
}

}  // namespace orvik::provision

#include "provision/patches.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <thread>

#include "platform/fs.h"

namespace orvik::provision {
namespace {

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

constexpr std::string_view kWizardReplacement =
    "let session_language = frappe.wizard.values.language || "
    "frappe.setup.utils.get_language_name_from_code(frappe.boot.lang) || \"Vietnamese\";";

constexpr std::string_view kCheckTaskActive = "\"frappe.utils.change_log.check_for_update\"";
constexpr std::string_view kCheckTaskCommented = "# \"frappe.utils.change_log.check_for_update\"";
constexpr std::string_view kPopupActive = "this.show_update_available();";
constexpr std::string_view kPopupCommented = "// this.show_update_available();";

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Replaces every occurrence, scanning on after each replacement (so a replacement that contains
// `from` is not replaced again); returns whether anything was replaced.
bool ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  bool changed = false;
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos)) {
    text.replace(pos, from.size(), to);
    pos += to.size();
    changed = true;
  }
  return changed;
}

std::string WithCRLF(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool WaitForFile(const std::string& path, const Pause& pause) {
  for (int look = 1; look <= kPatchFileLooks; ++look) {
    if (FileExists(path)) return true;
    if (look < kPatchFileLooks) pause(std::chrono::seconds(1));
  }
  return false;
}

// Replaces the file (the target when `path` is a link) atomically, keeping its mode, and its
// owner where we are allowed to: a root run must not hand the container's files to root.
Status ReplaceFile(const std::string& path, std::string_view data) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return Fail(Error::FromErrno(errno).Wrap("stat " + path));
  char resolved[PATH_MAX];
  std::string target = ::realpath(path.c_str(), resolved) != nullptr ? resolved : path;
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

// One fragment swap in one file. `name` names the file in the read error.
struct Swap {
  std::string_view name;
  std::string_view from;
  std::string_view to;
  // Disabling leaves a file alone that already holds the commented form anywhere: the commented
  // form contains the active one, so swapping again would comment it twice.
  bool unless_to_present;
  std::string_view write_context;
  std::string_view success;
};

Status ApplySwap(const std::string& path, const Swap& swap, std::ostream& out) {
  auto text = fs::ReadFile(path);
  if (!text) return Fail(text.error().Wrap("failed to read " + std::string(swap.name)));
  if (!Contains(*text, swap.from)) return Ok();
  if (swap.unless_to_present && Contains(*text, swap.to)) return Ok();
  ReplaceAll(*text, swap.from, swap.to);
  ORVIK_TRY_WRAP(ReplaceFile(path, *text), swap.write_context);
  out << swap.success << "\n";
  return Ok();
}

}  // namespace

void SleepPause(std::chrono::seconds duration) { std::this_thread::sleep_for(duration); }

std::string SetupWizardPath(const std::string& project_dir) {
  return fs::Join(project_dir, "apps/frappe/frappe/desk/page/setup_wizard/setup_wizard.js");
}

std::string FrameworkHooksPath(const std::string& project_dir) {
  return fs::Join(project_dir, "apps/frappe/frappe/hooks.py");
}

std::string DeskScriptPath(const std::string& project_dir) {
  return fs::Join(project_dir, "apps/frappe/frappe/public/js/frappe/desk.js");
}

bool PatchSetupWizardText(std::string& text) {
  bool changed = false;
  for (std::string_view fragment : kWizardFragments) changed |= ReplaceAll(text, fragment, "");
  for (std::string_view statement : kWizardStatements) {
    if (ReplaceAll(text, statement, kWizardReplacement)) {
      changed = true;
    } else {
      changed |= ReplaceAll(text, WithCRLF(statement), kWizardReplacement);
    }
  }
  return changed;
}

Status PatchSetupWizardJS(const std::string& project_dir, std::ostream& out, const Pause& pause) {
  std::string path = SetupWizardPath(project_dir);
  if (!WaitForFile(path, pause)) return Fail("setup_wizard.js not found after 30 seconds");
  auto text = fs::ReadFile(path);
  if (!text) return Fail(text.error().Wrap("failed to read setup_wizard.js"));
  if (!PatchSetupWizardText(*text)) return Ok();
  ORVIK_TRY_WRAP(ReplaceFile(path, *text), "failed to write patched setup_wizard.js");
  out << "✓ Successfully patched setup_wizard.js to fix default language selection\n";
  return Ok();
}

Status PatchDisableUpdateCheck(const std::string& project_dir, std::ostream& out,
                               const Pause& pause) {
  std::string hooks = FrameworkHooksPath(project_dir);
  if (!WaitForFile(hooks, pause)) return Fail("frappe hooks.py not found after 30 seconds");
  ORVIK_TRY(ApplySwap(
      hooks,
      {.name = "hooks.py",
       .from = kCheckTaskActive,
       .to = kCheckTaskCommented,
       .unless_to_present = true,
       .write_context = "failed to write patched hooks.py",
       .success = "✓ Successfully patched hooks.py to disable background update checking task"},
      out));
  std::string desk = DeskScriptPath(project_dir);
  if (!FileExists(desk)) return Ok();
  return ApplySwap(
      desk,
      {.name = "desk.js",
       .from = kPopupActive,
       .to = kPopupCommented,
       .unless_to_present = true,
       .write_context = "failed to write patched desk.js",
       .success = "✓ Successfully patched desk.js to disable frontend update notifications popup"},
      out);
}

Status PatchEnableUpdateCheck(const std::string& project_dir, std::ostream& out) {
  std::string hooks = FrameworkHooksPath(project_dir);
  if (!FileExists(hooks)) return Ok();
  ORVIK_TRY(
      ApplySwap(hooks,
                {.name = "hooks.py",
                 .from = kCheckTaskCommented,
                 .to = kCheckTaskActive,
                 .unless_to_present = false,
                 .write_context = "failed to write hooks.py",
                 .success = "✓ Successfully restored background update checking task in hooks.py"},
                out));
  std::string desk = DeskScriptPath(project_dir);
  if (!FileExists(desk)) return Ok();
  return ApplySwap(desk,
                   {.name = "desk.js",
                    .from = kPopupCommented,
                    .to = kPopupActive,
                    .unless_to_present = false,
                    .write_context = "failed to write desk.js",
                    .success = "✓ Successfully restored frontend update notifications in desk.js"},
                   out);
}

}  // namespace orvik::provision

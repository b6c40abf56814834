/*
 * Checks a project folder for "sites" and derives its stack name from its base name.
 */
#include "config/project.h"

#include "platform/fs.h"

namespace orvik::config {

bool HasLocalSitesDir(const std::string& project_dir) {
  return fs::IsDir(fs::Join(project_dir, "sites"));
}

std::string ComposeProjectName(std::string_view folder) {
  std::string name;
  for (char c : fs::Base(folder)) {
    char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    bool keep = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_' ||
                lower == '-';
    if (!keep) continue;
    // Tests the result, not the position: in ".-My App" the "-" still counts as leading, giving
    // "myapp".
    if (name.empty() && (lower == '_' || lower == '-')) continue;
    name += lower;
  }
  return name;
}

}  // namespace orvik::config

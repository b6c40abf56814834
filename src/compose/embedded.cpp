#include "compose/embedded.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orvik::compose::embedded {

std::optional<std::string_view> FindEmbeddedFile(std::string_view path) {
  auto files = EmbeddedFiles();
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (it == files.end() || it->path != path) return std::nullopt;
  return it->data;
}

std::string_view ManageLangScript() {
  // The build always carries the script; its absence is a broken build, not a runtime condition.
  static const std::string_view script = [] {
    auto found = FindEmbeddedFile(kManageLangPath);
    if (!found) {
      std::fputs("orvik: manage_lang.py is missing from the embedded resources\n", stderr);
      std::abort();
    }
    return *found;
  }();
  return script;
}

}  // namespace orvik::compose::embedded

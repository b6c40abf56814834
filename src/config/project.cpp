#include "config/project.h"

#include "platform/fs.h"

namespace orvik::config {

bool HasLocalSitesDir(const std::string& project_dir) {
  return fs::IsDir(fs::Join(project_dir, "sites"));
}

}  // namespace orvik::config

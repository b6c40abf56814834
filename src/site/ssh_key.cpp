#include "site/ssh_key.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>

#include "config/ssh_key.h"
#include "platform/fs.h"
#include "site/common.h"

namespace orvik::site {

Status ImportSSHKey(const std::string& path, std::ostream& out) {
  if (path.empty()) return Fail("path cannot be empty");
  auto abs = fs::Abs(ExpandTilde(path));
  if (!abs) return Fail(abs.error().Wrap("invalid path"));
  struct stat info {};
  if (::stat(abs->c_str(), &info) != 0) {
    int code = errno;
    if (code == ENOENT) return Fail("path does not exist: " + *abs);
    return Fail(PathError("stat", *abs, code).Wrap("failed to read path"));
  }
  ORVIK_TRY_WRAP(config::SaveSSHKeyPath(*abs), "failed to save SSH key path");
  out << fmt::format("✓ SSH Key path successfully imported: {}\n", *abs);
  out << "This path will be automatically mounted into the backend container at "
         "/home/frappe/.ssh\n";
  return Ok();
}

}  // namespace orvik::site

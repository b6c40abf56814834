// The image build context: the carried "docker" folder written into a project directory, so that
// the "backend" service can build the image there ("Dockerfile", context ".") and the "frontend"
// service can mount "resources/core/nginx/nginx-template.conf".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose/embedded.h"
#include "platform/error.h"

namespace orvik::compose {

// The carried folder that holds the build context.
inline constexpr std::string_view kBuildContextFolder = "docker";

// Writes the carried folder `folder` of `carried` into `target_dir`, the leading "folder/"
// dropped from every path: entries are visited in name order, folders are created with their
// missing parents (mode 0755), files are replaced whole (mode 0644, written to a temporary name
// and renamed, so a reader never sees half a file). Nothing else in `target_dir` is touched.
// The first error (creating a folder, writing a file) ends the walk and is returned as the
// platform gives it ("mkdir PATH: not a directory"); files written before it stay.
Status WriteEmbeddedDir(std::span<const embedded::EmbeddedFile> carried, std::string_view folder,
                        const std::string& target_dir);

// The build context the program carries ("docker") written into `target_dir`. Callers wrap the
// error ("failed to generate local Dockerfile and resources: ...").
Status WriteEmbeddedDir(const std::string& target_dir);

// The files of the carried folder `folder` that `target_dir` lacks or holds with other bytes, as
// paths relative to `target_dir` ("Dockerfile", "resources/core/start.sh"), in name order: an
// empty list means the written context is the carried one. Files `target_dir` holds beyond the
// carried ones do not count. Error: a file that is there but cannot be read ("open PATH: ...").
Result<std::vector<std::string>> StaleContextFiles(std::span<const embedded::EmbeddedFile> carried,
                                                   std::string_view folder,
                                                   const std::string& target_dir);
// The same for the build context this program carries.
Result<std::vector<std::string>> StaleContextFiles(const std::string& target_dir);

}  // namespace orvik::compose

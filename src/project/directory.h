// The project folder `orvik new` writes into: which names it refuses, whether the folder already
// holds someone's files, and the leftovers of an interrupted save.
#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace orvik::project {

// The argument holds "<", ">", "|", "*" or "?".
bool IsInvalidDirName(std::string_view dir);
// The directory can be listed and holds an entry that is not one of the tool's own files (its
// lock file and the leftovers of an interrupted save count as its own).
bool IsNotEmpty(const std::string& dir);
// ".NAME.tmp-" and six letters or digits, NAME one of the tool's own files: what an atomic save
// that was interrupted leaves behind.
bool IsSaveLeftover(std::string_view name);
// Removes such leftovers from `dir`, under the project's lock; failures are passed over.
void RemoveSaveLeftovers(const std::string& dir);
// Refuses an empty argument (it would mean the current folder, without the overwrite question)
// and a project name (the absolute path's last element) that is not valid UTF-8 or holds a line
// end, which the registry cannot keep as it is.
Status CheckProjectDirName(const std::string& dir);

}  // namespace orvik::project

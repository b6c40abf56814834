// A project's configuration and compose.yml saved as a pair: compose.yml is rendered from the
// configuration, both are written under the project lock, and one is never left ahead of the other.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "config/project_lock.h"
#include "platform/error.h"

namespace orvik::store {

// Fills the defaults into `cfg` (config::FillDefaults), writes
// orvik-config.yaml (owner-only, atomic) and compose.yml, then removes the JSON and TXT forms.
// Both files are encoded before either is written, so bad values leave the directory unchanged.
// The project lock is held throughout: saves of the same project never interleave.
Status SaveConfig(const std::string& dir, config::Config& cfg);

// A save made ready in full before anything is replaced, for callers that must know it can be
// done before they change something else: the project lock is taken and both files are encoded
// and written out as temporary files beside the files they replace. One that is not committed
// removes its temporary files and releases the lock when it goes.
class PendingSave {
 public:
  // Fills defaults into `cfg` as SaveConfig does. Errors: encoding (before anything is touched),
  // the lock, writing a temporary file.
  static Result<PendingSave> Prepare(const std::string& dir, config::Config& cfg);
  // Puts orvik-config.yaml in place, then compose.yml; when compose.yml cannot be, the previous
  // configuration comes back (or none, as before), so the two never disagree. Then the JSON and
  // TXT forms go and the lock is released.
  Status Commit();

  PendingSave(PendingSave&&) noexcept = default;
  PendingSave& operator=(PendingSave&&) = delete;
  ~PendingSave();

 private:
  struct Staged {
    std::string temp;    // empty once renamed
    std::string target;  // the file it replaces (a link's target, not the link)
  };
  PendingSave(std::string dir, config::ProjectLock lock)
      : dir_(std::move(dir)), lock_(std::move(lock)) {}
  void Discard();

  std::string dir_;
  std::optional<config::ProjectLock> lock_;
  std::vector<Staged> staged_;  // the configuration, then compose.yml
};

}  // namespace orvik::store

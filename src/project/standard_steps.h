// The real steps of creating a project, kept apart so the creation itself does not depend on how
// the wizard or provisioning are put together: the setup wizard on the terminal, and
// provisioning (dry run when asked: the steps listed, none run).
#pragma once

#include "project/create.h"
#include "routing/deps.h"

namespace orvik::project {

// Provisioning runs with `deps` on the new project's folder.
CreateSteps StandardSteps(const routing::Deps& deps);

}  // namespace orvik::project

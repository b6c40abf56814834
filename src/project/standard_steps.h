// The real steps of creating a project, kept apart so the creation itself does not depend on how
// the wizard or provisioning are put together: the setup wizard on the terminal, and
// provisioning (dry run when asked: the steps listed, none run).
#pragma once

#include "platform/console.h"
#include "platform/process.h"
#include "project/create.h"

namespace orvik::project {

CreateSteps StandardSteps(ProcessRunner& runner, Console& console);

}  // namespace orvik::project

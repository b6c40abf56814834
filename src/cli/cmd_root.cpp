#include "cli/root.h"

namespace orvik::cli {

Status Execute(int /*argc*/, char** /*argv*/) { return Fail("not available yet"); }

}  // namespace orvik::cli

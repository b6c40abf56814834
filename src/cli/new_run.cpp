#include "cli/new_run.h"

namespace orvik::cli {

Status RunProvisioningForNew(const std::string& /*dir*/, bool /*dry_run*/, Context& /*context*/) {
  return Fail("provisioning is not available yet");
}

}  // namespace orvik::cli

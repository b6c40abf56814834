/*
 * Runs provisioning on the command's own runner and console streams, turning the plain dry-run
 * bool into the enum that provisioning takes.
 */
#include "cli/new_run.h"

#include "provision/provision.h"

namespace orvik::cli {

Status RunProvisioningForNew(const std::string& dir, bool dry_run, Context& context) {
  return provision::RunProvisioning(dir, dry_run ? provision::DryRun::kYes : provision::DryRun::kNo,
                                    context.runner, context.out, context.err, context.in,
                                    provision::ConsoleOptions(context.out));
}

}  // namespace orvik::cli

#include "project/standard_steps.h"

#include "provision/provision.h"
#include "screens/wizard_runner.h"

namespace orvik::project {

CreateSteps StandardSteps(ProcessRunner& runner, Console& console) {
  return {
      .run_wizard =
          [](const std::string& name, const std::optional<config::Config>& loaded,
             const screens::WizardFlags& flags) { return screens::RunWizard(name, loaded, flags); },
      .run_provisioning =
          [&runner, &console](const std::string& dir, bool dry_run) {
            return provision::RunProvisioning(
                dir, dry_run ? provision::DryRun::kYes : provision::DryRun::kNo, runner, console,
                provision::ConsoleOptions(console));
          },
  };
}

}  // namespace orvik::project

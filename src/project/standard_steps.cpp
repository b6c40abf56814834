/*
 * Fills the creation steps with callbacks that start the wizard and the provisioning.
 */
#include "project/standard_steps.h"

#include "provision/provision.h"
#include "screens/wizard_runner.h"

namespace orvik::project {

// The provisioning callback holds a reference to `deps`, so that object must outlive the returned
// steps.
CreateSteps StandardSteps(const routing::Deps& deps) {
  return {
      .run_wizard =
          [](const std::string& name, const std::optional<config::Config>& loaded,
             const screens::WizardFlags& flags) { return screens::RunWizard(name, loaded, flags); },
      .run_provisioning =
          [&deps](const std::string& dir, bool dry_run) {
            // Setting the folder on a copy leaves the caller's `deps` unchanged.
            routing::Deps in_project = deps;
            in_project.project_dir = dir;
            return provision::RunProvisioning(
                in_project, dry_run ? provision::DryRun::kYes : provision::DryRun::kNo,
                provision::ConsoleOptions(deps.console));
          },
  };
}

}  // namespace orvik::project

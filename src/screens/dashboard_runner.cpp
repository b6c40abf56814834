#include "screens/dashboard_runner.h"

#include <unistd.h>

#include "config/registry.h"
#include "config/settings.h"
#include "platform/env.h"
#include "routing/routing.h"
#include "screens/dashboard_model.h"
#include "tui/eof_reader.h"
#include "tui/program.h"

namespace orvik::screens {

Status RunDashboard(ProcessRunner& runner) {
  Result<Registry> registry = LoadRegistry();
  if (!registry) return Fail(registry.error().Wrap("failed to load projects registry"));

  DashboardModel model = NewDashboardModel(*registry, config::kVersion, runner);
  model.SetColorProfile(tui::DetectProfile(STDOUT_FILENO));

  tui::FdReader standard_input(STDIN_FILENO);
  tui::EofTrackingReader eof_reader(standard_input);
  tui::ProgramOptions options;
  if (routing::SimulationMode()) {
    options.input = &eof_reader;
    model.SetActionMode(ActionMode::kInline);
  }
  tui::Program program(model, options);
  eof_reader.SetProgram(&program);

  ORVIK_TRY_WRAP(program.Run(), "failed to run dashboard");
  return Ok();
}

}  // namespace orvik::screens

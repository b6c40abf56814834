/*
 * Runs the wizard model on the terminal program loop and turns the state it ends in into a
 * configuration. RunWizard builds the model and moves it into WizardProgram, which passes the
 * loop's calls on to the free functions. Once the loop returns, the same model is read back, its
 * outcome flags are checked, and ComposeConfig copies the answers out.
 */
#include "screens/wizard_runner.h"

#include <unistd.h>

#include <memory>

#include "config/app_repos.h"
#include "platform/text.h"
#include "screens/wizard_update.h"
#include "screens/wizard_view.h"
#include "tui/eof_reader.h"
#include "tui/program.h"

namespace orvik::screens {
namespace {

using namespace wizard;

// The wizard model on the program loop.
class WizardProgram : public tui::Model {
 public:
  explicit WizardProgram(screens::Model model) : model_(std::move(model)) {}
  tui::Cmd Init() override { return screens::Init(); }
  tui::Cmd Update(const tui::Msg& msg) override { return screens::Update(model_, msg); }
  std::string View() const override { return screens::View(model_); }
  const screens::Model& Final() const { return model_; }

 private:
  screens::Model model_;
};

// An empty result means no loaded configuration, no app of that name, or an app stored without a
// repository; ComposeApps falls back to the default table for all three.
std::string LoadedRepo(const Model& m, std::string_view name) {
  if (!m.loaded_config) return "";
  for (const config::App& app : m.loaded_config->apps) {
    if (app.name == name) return app.repo;
  }
  return "";
}

config::AppsList ComposeApps(const Model& m) {
  config::AppsList apps;
  for (int i = 0; i < kCustomChoice; ++i) {
    if (!m.apps_selected[i]) continue;
    const std::string name(kAppChoices[i]);
    std::string repo = LoadedRepo(m, name);
    if (repo.empty()) repo = config::GetStandardAppRepo(name);
    apps.push_back({name, std::move(repo)});
  }
  apps.insert(apps.end(), m.custom_apps.begin(), m.custom_apps.end());
  return apps;
}

}  // namespace

const Error& ErrWizardAborted() {
  static const Error error = Error::Sentinel("wizard aborted by user");
  return error;
}

config::Config ComposeConfig(const Model& m) {
  config::Config c;
  c.company = m.company_input.Value();
  c.host_name = m.host_name_input.Value();
  c.admin_password = m.admin_pwd_input.Value();
  c.image = m.image_input.Value();
  c.version = m.version_input.Value();
  c.environment = std::string(EnvironmentName(m));
  c.auto_check_version = AutoCheckChosen(m);
  if (m.loaded_config) {
    // No step asks for the database passwords, so they are carried over here; otherwise rerunning
    // the wizard on an existing project would lose them.
    c.db_root_password = m.loaded_config->db_root_password;
    c.db_password = m.loaded_config->db_password;
  }
  if (text::ParseInt(m.port_input.Value(), c.port) != text::IntParse::kOk) c.port = 0;
  c.apps = ComposeApps(m);
  return c;
}

Result<config::Config> RunWizard(const std::string& project_name,
                                 const std::optional<config::Config>& loaded,
                                 const WizardFlags& flags, const WizardIO& io) {
  screens::Model model = NewModel(project_name, loaded, flags);
  SetProfile(model, io.profile.value_or(tui::DetectProfile(STDOUT_FILENO)),
             !io.output && tui::IsTerminal(STDOUT_FILENO));
  WizardProgram wizard(std::move(model));

  // Both readers are declared before `program` so that they outlive it: the options hold only a
  // raw pointer.
  tui::FdReader standard_input(STDIN_FILENO);
  std::unique_ptr<tui::EofTrackingReader> reader;
  tui::ProgramOptions options{
      .input = io.input, .output = io.output, .catch_signals = io.catch_signals};
  if (flags.simulation) {
    reader = std::make_unique<tui::EofTrackingReader>(io.input ? *io.input : standard_input);
    options.input = reader.get();
  }
  tui::Program program(wizard, std::move(options));
  // The program needs the reader in its options and the reader needs the program, so this link is
  // closed after both exist and before Run.
  if (reader) reader->SetProgram(&program);
  ORVIK_TRY(program.Run());

  const screens::Model& final_model = wizard.Final();
  if (final_model.aborted) return Fail(ErrWizardAborted());
  if (!final_model.completed && !(reader && reader->WasEOF() && IsValid(final_model))) {
    return Fail("wizard did not complete");
  }
  return ComposeConfig(final_model);
}

}  // namespace orvik::screens

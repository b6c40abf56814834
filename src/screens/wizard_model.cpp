/*
 * Holds the rules behind the setup wizard: which answers it starts with, which step follows or
 * precedes another, and when a step may be left. NewModel fills the inputs from mode defaults,
 * flags and an optional loaded configuration, then settles on the first step to ask.
 * NavigateForward checks the current step before moving, NavigateBackward does not, and both pass
 * over steps that IsStepSkipped reports. Answers stay as text in the inputs and are parsed when
 * needed; custom_apps is the exception, a parsed copy brought up to date when the app steps are
 * left forward.
 */
#include "screens/wizard_model.h"

#include <optional>
#include <string>
#include <vector>

#include "config/password.h"
#include "config/settings.h"
#include "config/validation.h"
#include "platform/text.h"
#include "screens/theme.h"

namespace orvik::screens {
namespace {

using namespace wizard;

// The starting answers of one mode, in place before flags and a loaded configuration are applied.
struct Defaults {
  std::string company;
  std::string host_url;
  std::string port;
  std::string password;
  bool known_apps_ticked = false;
};

// The random password is drawn in both modes, so both cost the same and behave alike.
Defaults DefaultsForMode(const WizardFlags& flags) {
  const std::string random_password = config::GenerateRandomPassword();
  if (!flags.simulation) {
    return {"ERPNext", kLocalHostURL, "8123", random_password, false};
  }
  return {"Corvane Technology", kSimulationHostURL, "8080", config::settings::DefaultPassword(),
          true};
}

// Using the default as both value and placeholder keeps it visible as a hint after the user clears
// the field.
void Prefill(tui::TextInput& input, const std::string& placeholder, const std::string& value) {
  input.SetPlaceholder(placeholder);
  input.SetValue(value);
}

void SetUpInputs(Model& m, const Defaults& d) {
  Prefill(m.company_input, d.company, d.company);
  Prefill(m.host_name_input, d.host_url, d.host_url);
  Prefill(m.port_input, d.port, d.port);
  m.admin_pwd_input.SetValue(d.password);
  m.admin_pwd_input.SetEchoMode(tui::EchoMode::kPassword);
  m.admin_pwd_input.SetEchoCharacter(U'*');
  const std::string image = config::settings::DefaultImage();
  Prefill(m.image_input, image, image);
  Prefill(m.version_input, config::kDefaultVersion, config::kDefaultVersion);
  // These get a hint but no value, so an untouched answer reads as empty text; for the auto check
  // AutoCheckChosen takes that as no.
  m.warn_input.SetPlaceholder("y");
  m.confirm_input.SetPlaceholder("y");
  m.custom_app_input.SetPlaceholder(kCustomAppPlaceholder);
  m.auto_check_input.SetPlaceholder("n");
}

// -1 for a name that is none of the three.
int EnvironmentIndex(std::string_view name) {
  const std::string lower = text::AsciiLower(name);
  for (int i = 0; i < static_cast<int>(kEnvironments.size()); ++i) {
    if (lower == kEnvironments[i]) return i;
  }
  return -1;
}

// The name and port go in unchecked. An impossible port still lands in its input, where its step,
// not being skipped, shows it for correction.
void ApplyFlags(Model& m) {
  if (!m.flags.name.empty()) m.company_input.SetValue(m.flags.name);
  if (m.flags.has_port) m.port_input.SetValue(std::to_string(m.flags.port));
  if (!m.flags.env.empty()) {
    if (int index = EnvironmentIndex(m.flags.env); index >= 0) m.env_index = index;
  }
}

// An empty field in a loaded configuration counts as not set and leaves the earlier value alone.
void SetIfNotEmpty(tui::TextInput& input, const std::string& value) {
  if (!value.empty()) input.SetValue(value);
}

// Splits the loaded apps between the tick boxes and the custom step. An empty list leaves the
// mode's default ticks; otherwise the list alone decides them. Slots below kCustomChoice are the
// known apps, and kCustomChoice itself is the box that opens the custom step.
void ApplyLoadedApps(Model& m, const config::AppsList& apps) {
  if (apps.empty()) return;
  for (int i = 0; i < kCustomChoice; ++i) {
    m.apps_selected[i] = false;
    for (const config::App& app : apps) {
      if (app.name == kAppChoices[i]) m.apps_selected[i] = true;
    }
  }
  std::vector<std::string> urls;
  for (const config::App& app : apps) {
    bool known = false;
    for (int i = 0; i < kCustomChoice; ++i) known = known || app.name == kAppChoices[i];
    // The custom step edits repository addresses, so an unknown app without one has nothing to
    // show there and is left out.
    if (known || app.repo.empty()) continue;
    m.custom_apps.push_back(app);
    urls.push_back(app.repo);
  }
  if (urls.empty()) return;
  m.apps_selected[kCustomChoice] = true;
  std::string joined;
  // Joined with commas because ParseCustomApps splits the text on them again when the step is
  // left.
  for (const std::string& url : urls) joined += (joined.empty() ? "" : ", ") + url;
  m.custom_app_input.SetValue(joined);
}

void ApplyLoadedConfig(Model& m) {
  const config::Config& c = *m.loaded_config;
  SetIfNotEmpty(m.company_input, c.company);
  SetIfNotEmpty(m.host_name_input, c.host_name);
  SetIfNotEmpty(m.admin_pwd_input, c.admin_password);
  SetIfNotEmpty(m.image_input, c.image);
  SetIfNotEmpty(m.version_input, c.version);
  // Port 0 means the configuration names none. The loaded port is also remembered, so
  // GetConfirmationStep can tell whether the user changed it.
  if (c.port != 0) {
    m.port_input.SetValue(std::to_string(c.port));
    m.original_port = c.port;
  }
  if (c.auto_check_version) m.auto_check_input.SetValue("y");
  // A loaded host name counts as the user's own, which stops HostNameFollowsPort from replacing it
  // when the port changes.
  m.host_name_edited = !c.host_name.empty();
  m.original_env = c.environment;
  if (int index = EnvironmentIndex(c.environment); index >= 0) m.env_index = index;
  ApplyLoadedApps(m, c.apps);
}

bool AutoCheckAnswerValid(const Model& m) {
  const std::string answer = text::AsciiLower(text::TrimSpace(m.auto_check_input.Value()));
  return answer.empty() || answer == "y" || answer == "n";
}

// Tells whether the current step may be left forward. Steps without a rule here pass. The custom
// apps are judged from the input's text, since custom_apps is not refreshed until NextStep runs.
bool StepRuleHolds(const Model& m) {
  switch (m.step) {
    case Step::kCompany:
      return config::ValidateCompany(m.company_input.Value()).has_value();
    case Step::kPort:
      return config::ValidatePort(m.port_input.Value()).has_value();
    case Step::kAdminPassword:
      return config::ValidateAdminPassword(m.admin_pwd_input.Value()).has_value();
    case Step::kImage:
      return config::ValidateDockerImage(m.image_input.Value()).has_value();
    case Step::kVersion:
      return config::ValidateDockerVersion(m.version_input.Value()).has_value();
    case Step::kAutoCheck:
      return AutoCheckAnswerValid(m);
    case Step::kCustomApps:
      return CustomAppsStatus(m).has_value();
    default:
      return true;
  }
}

void CollectCustomApps(Model& m) { m.custom_apps = ParseCustomApps(m.custom_app_input.Value()); }

// The step numbered one higher, or none after the last.
std::optional<Step> Following(Step step) {
  if (step == kLastStep) return std::nullopt;
  return static_cast<Step>(Number(step) + 1);
}

// The step before `step` on the way back, skips aside; none before the first.
std::optional<Step> Preceding(Step step, bool custom) {
  switch (step) {
    case Step::kCompany:
      return std::nullopt;
    // Both confirmation screens lead back to the last question, so going back from one never lands
    // on the other.
    case Step::kWarning:
    case Step::kConfirm:
      return Step::kAutoCheck;
    case Step::kCustomApps:
      return Step::kApps;
    case Step::kAutoCheck:
      return custom ? Step::kCustomApps : Step::kApps;
    default:
      return static_cast<Step>(Number(step) - 1);
  }
}

// The step after the current one on the way forward, skips aside; none after the last.
std::optional<Step> NextStep(Model& m) {
  if (m.step == Step::kApps) {
    if (m.apps_selected[kCustomChoice]) return Step::kCustomApps;
    m.custom_apps.clear();
    return Step::kAutoCheck;
  }
  if (m.step == Step::kCustomApps) {
    CollectCustomApps(m);
    return Step::kAutoCheck;
  }
  if (m.step == Step::kAutoCheck) return GetConfirmationStep(m);
  return Following(m.step);
}

// SetProfile and FocusInputForStep reach the inputs through this list; an input left out would get
// no styles and would never be blurred.
std::array<tui::TextInput*, 10> AllInputs(Model& m) {
  return {&m.company_input,    &m.host_name_input, &m.port_input, &m.admin_pwd_input,
          &m.image_input,      &m.version_input,   &m.warn_input, &m.confirm_input,
          &m.custom_app_input, &m.auto_check_input};
}

}  // namespace

// Returns null for steps answered without a text input, so callers must check. The pointer refers
// into `m` and is valid only as long as that model is.
tui::TextInput* InputForStep(Model& m, Step step) {
  switch (step) {
    case Step::kCompany:
      return &m.company_input;
    case Step::kHostName:
      return &m.host_name_input;
    case Step::kPort:
      return &m.port_input;
    case Step::kAdminPassword:
      return &m.admin_pwd_input;
    case Step::kImage:
      return &m.image_input;
    case Step::kVersion:
      return &m.version_input;
    case Step::kWarning:
      return &m.warn_input;
    case Step::kConfirm:
      return &m.confirm_input;
    case Step::kCustomApps:
      return &m.custom_app_input;
    case Step::kAutoCheck:
      return &m.auto_check_input;
    default:
      return nullptr;
  }
}

Model NewModel(std::string project_name, std::optional<config::Config> loaded, WizardFlags flags) {
  const Defaults defaults = DefaultsForMode(flags);
  Model m;
  SetUpInputs(m, defaults);
  // The fill also covers the custom slot, which is cleared next: ticked without an address, it
  // would open an empty custom step.
  m.apps_selected.fill(defaults.known_apps_ticked);
  m.apps_selected[kCustomChoice] = false;
  m.loaded_config = std::move(loaded);
  m.project_name = std::move(project_name);
  m.flags = std::move(flags);
  ApplyFlags(m);
  if (m.loaded_config) {
    ApplyLoadedConfig(m);
  } else if (m.flags.has_port) {
    // The prefilled host name still carries the mode's default port, so it is rebuilt to match the
    // flag's.
    HostNameFollowsPort(m);
  }
  // Comes after the loaded configuration so that the flag wins; it can switch the check on but not
  // off.
  if (m.flags.auto_check_version) m.auto_check_input.SetValue("y");
  while (m.step != kLastStep && IsStepSkipped(m.step, m.flags)) m.step = *Following(m.step);
  SetProfile(m, tui::ColorProfile::kNone, false);
  FocusInputForStep(m);
  return m;
}

void SetProfile(Model& m, tui::ColorProfile profile, bool terminal) {
  m.profile = profile;
  tui::TextInputStyles styles;
  // Off a terminal the cursor's cell is returned as plain text, which keeps escape sequences out
  // of the output.
  if (!terminal) styles.cursor = [](const std::string& cell) { return cell; };
  if (profile != tui::ColorProfile::kNone) {
    const tui::Style placeholder = tui::Style().Foreground(kColorPlaceholder);
    // Captures copies, because the inputs call this after SetProfile has returned.
    styles.placeholder = [placeholder, profile](const std::string& text) {
      return placeholder.Render(text, profile);
    };
  }
  for (tui::TextInput* input : AllInputs(m)) input->SetStyles(styles);
}

// A flag only settles its step when its value would pass the step's rule: a blank company or
// an impossible port from the command line is asked for again instead of being saved unseen.
bool IsStepSkipped(Step step, const WizardFlags& flags) {
  switch (step) {
    case Step::kCompany:
      return !flags.name.empty() && config::ValidateCompany(flags.name).has_value();
    case Step::kPort:
      return flags.has_port && config::ValidatePort(std::to_string(flags.port)).has_value();
    case Step::kEnvironment:
      return !flags.env.empty();
    case Step::kAutoCheck:
      return config::settings::SkipAutoCheckStep();
    default:
      return false;
  }
}

// Blurs every input first, so at most one has the focus. A step without an input gives an empty
// command.
tui::Cmd FocusInputForStep(Model& m) {
  for (tui::TextInput* input : AllInputs(m)) input->Blur();
  tui::TextInput* input = InputForStep(m, m.step);
  return input == nullptr ? tui::Cmd() : input->Focus();
}

// Returns false with the model unchanged when the current answer breaks its rule.
bool NavigateForward(Model& m) {
  if (!StepRuleHolds(m)) return false;
  std::optional<Step> following = NextStep(m);
  while (following && IsStepSkipped(*following, m.flags)) following = Following(*following);
  const Step next = following.value_or(GetConfirmationStep(m));
  // Counting past skipped steps may arrive at either confirmation screen, so
  // TransitionToConfirmation chooses again from the answers.
  if (next == Step::kWarning || next == Step::kConfirm) {
    TransitionToConfirmation(m);
  } else {
    m.step = next;
    FocusInputForStep(m);
  }
  return true;
}

// Leaves the current answer unchecked and uncollected. With kAutoCheck skipped and the custom box
// ticked, kConfirm goes back through kAutoCheck to kCustomApps. When no earlier step remains,
// nothing moves.
void NavigateBackward(Model& m) {
  const bool custom = m.apps_selected[kCustomChoice];
  std::optional<Step> candidate = Preceding(m.step, custom);
  while (candidate && IsStepSkipped(*candidate, m.flags)) candidate = Preceding(*candidate, custom);
  if (!candidate) return;
  m.step = *candidate;
  FocusInputForStep(m);
}

// The warning is for changes to an existing setup. With a loaded port of 8080 and the environment
// kept, 8080 in the input gives kConfirm and 8090 gives kWarning; without a loaded configuration
// it is kConfirm.
Step GetConfirmationStep(const Model& m) {
  if (!m.loaded_config) return Step::kConfirm;
  const bool env_changed = std::string(EnvironmentName(m)) != m.original_env;
  return env_changed || CurrentPort(m) != m.original_port ? Step::kWarning : Step::kConfirm;
}

void TransitionToConfirmation(Model& m) {
  m.step = GetConfirmationStep(m);
  FocusInputForStep(m);
}

// Empty pieces are dropped and duplicates kept: "a/x.git, , b/y" gives the apps x and y. `rest`
// views `value`, which therefore has to outlive the loop.
config::AppsList ParseCustomApps(std::string_view text) {
  config::AppsList apps;
  const std::string value = text::TrimSpace(text);
  if (value.empty()) return apps;
  std::string_view rest = value;
  while (true) {
    const size_t comma = rest.find(',');
    // Without a further comma the count is npos, and substr then takes the whole remainder as the
    // last piece.
    const std::string piece = text::TrimSpace(rest.substr(0, comma));
    if (!piece.empty()) {
      auto [name, repo] = ParseCustomAppURL(piece);
      apps.push_back({std::move(name), std::move(repo)});
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return apps;
}

Status CustomAppsStatus(const Model& m) {
  return config::ValidateAppNames(ParseCustomApps(m.custom_app_input.Value()));
}

// Covers skipped steps as well, whose rules NavigateForward never ran. It checks the collected
// custom_apps rather than the input, so text left behind an unticked custom box does not count.
bool IsValid(const Model& m) {
  return config::ValidateCompany(m.company_input.Value()) &&
         config::ValidatePort(m.port_input.Value()) &&
         config::ValidateAdminPassword(m.admin_pwd_input.Value()) &&
         config::ValidateDockerImage(m.image_input.Value()) &&
         config::ValidateDockerVersion(m.version_input.Value()) &&
         config::ValidateAppNames(m.custom_apps);
}

// Returns the app's name and its trimmed address. "git@host:team/My-App.git" is cut after the
// slash, loses ".git" and becomes "my-app"; the colon cut serves addresses without a slash, such
// as "git@host:app.git". The address keeps its case.
std::pair<std::string, std::string> ParseCustomAppURL(std::string_view url) {
  std::string trimmed = text::TrimSpace(url);
  std::string_view piece = trimmed;
  if (size_t slash = piece.rfind('/'); slash != std::string_view::npos) {
    piece.remove_prefix(slash + 1);
  }
  if (piece.ends_with(".git")) piece.remove_suffix(4);
  if (size_t colon = piece.rfind(':'); colon != std::string_view::npos) {
    piece.remove_prefix(colon + 1);
  }
  return {text::AsciiLower(piece), std::move(trimmed)};
}

// Both default hosts end in ":<port>"; only that part changes.
std::string DefaultHostName(const WizardFlags& flags, int port) {
  const std::string_view host = flags.simulation ? kSimulationHostURL : kLocalHostURL;
  return std::string(host.substr(0, host.rfind(':') + 1)) + std::to_string(port);
}

// An invalid port leaves the last host name standing, so half-typed numbers do not spoil it.
void HostNameFollowsPort(Model& m) {
  if (m.host_name_edited || !config::ValidatePort(m.port_input.Value())) return;
  m.host_name_input.SetValue(DefaultHostName(m.flags, CurrentPort(m)));
}

std::string_view EnvironmentName(const Model& m) { return kEnvironments.at(m.env_index); }

// Gives 0 for text that is no number; the range is left to config::ValidatePort.
int CurrentPort(const Model& m) {
  int port = 0;
  if (text::ParseInt(text::TrimSpace(m.port_input.Value()), port) != text::IntParse::kOk) return 0;
  return port;
}

bool AutoCheckChosen(const Model& m) {
  return text::AsciiLower(text::TrimSpace(m.auto_check_input.Value())) == "y";
}

}  // namespace orvik::screens

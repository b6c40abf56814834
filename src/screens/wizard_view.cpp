#include "screens/wizard_view.h"

#include <fmt/format.h>

#include <string>

#include "config/settings.h"
#include "config/validation.h"
#include "platform/env.h"
#include "platform/text.h"
#include "screens/theme.h"

namespace orvik::screens {
namespace {

using namespace wizard;
using tui::ColorProfile;
using tui::Style;

constexpr int kProgressCells = 30;
constexpr const char* kFooter = "[Tab/Shift-Tab] Navigate steps  •  [Ctrl+C] Abort";

std::string Title(ColorProfile p) {
  const std::string text = std::string("Corvane ORVIK Setup Wizard\n") +
                           config::settings::kBannerSlogan + " • " +
                           config::settings::kBannerWebsite;
  return GetTheme().title.Render(text, p);
}

std::string Masked(const std::string& password) { return std::string(password.size(), '*'); }

std::string AnswersBlock(const Model& m) {
  const Theme& t = GetTheme();
  std::string out;
  auto line = [&](const char* label, const std::string& value) {
    out += t.subtle.Render(label, m.profile) + " " + t.value.Render(value, m.profile) + "\n";
  };
  const int s = Number(m.step);
  if (s > 0) line("  Company Name:", m.company_input.Value());
  if (s > 1) line("  Host Name:   ", m.host_name_input.Value());
  if (s > 2) line("  Port:        ", m.port_input.Value());
  if (s > 3) line("  Environment: ", std::string(EnvironmentName(m)));
  if (s > 4) line("  Admin Pass:  ", Masked(m.admin_pwd_input.Value()));
  if (s > 5) line("  Docker Image:", m.image_input.Value());
  if (s > 6) line("  Docker Ver:  ", m.version_input.Value());
  if (m.step == Step::kWarning || m.step == Step::kConfirm) {
    line("  Auto Check:  ", AutoCheckChosen(m) ? "Yes" : "No");
  }
  return out;
}

// The prompt, the input on the same line, and the validation message below when there is one.
std::string Field(const Model& m, const char* prompt, const tui::TextInput& input,
                  const std::string& message = "") {
  std::string out = GetTheme().prompt.Render(prompt, m.profile) + input.View();
  if (!message.empty()) out += "\n" + GetTheme().error.Render(message, m.profile);
  return out;
}

// The screen checks the trimmed text; moving forward checks the text as typed.
std::string PortMessage(const Model& m) {
  const std::string port = text::TrimSpace(m.port_input.Value());
  int value = 0;
  if (port.empty()) return "";
  if (text::ParseInt(port, value) == text::IntParse::kOk && value >= 1 && value <= 65535) {
    return "";
  }
  return "[Validation Error] Port must be a valid integer in range [1, 65535]!";
}

std::string PasswordMessage(const Model& m) {
  const std::string password = text::TrimSpace(m.admin_pwd_input.Value());
  if (password.empty()) return "[Validation Error] Admin Password cannot be empty!";
  if (password.size() < 4)
    return "[Validation Error] Admin Password must be at least 4 characters!";
  return "";
}

std::string CustomAppsMessage(const Model& m) {
  auto valid = CustomAppsStatus(m);
  return valid ? "" : "[Validation Error] " + valid.error().Text();
}

std::string MessageIfBlank(const tui::TextInput& input, const char* message) {
  return text::TrimSpace(input.Value()).empty() ? message : "";
}

std::string EnvironmentList(const Model& m) {
  const Theme& t = GetTheme();
  std::string out;
  for (int i = 0; i < static_cast<int>(kEnvironments.size()); ++i) {
    const std::string name(kEnvironments[i]);
    if (i == m.env_index) {
      out += fmt::format("  {} {}\n", t.marker.Render("▸", m.profile),
                         t.prompt.Render(name, m.profile));
    } else {
      out += fmt::format("    {}\n", t.subtle.Render(name, m.profile));
    }
  }
  return out;
}

std::string AppList(const Model& m) {
  const Theme& t = GetTheme();
  const Style ticked = Style().Foreground(kColorSuccess);
  std::string out;
  for (int i = 0; i < static_cast<int>(kAppChoices.size()); ++i) {
    const bool here = i == m.app_cursor;
    const std::string name(kAppChoices[i]);
    out += fmt::format(
        "{}{} {}\n", here ? t.marker.Render("▸ ", m.profile) : "  ",
        m.apps_selected[i] ? ticked.Render("[x]", m.profile) : t.subtle.Render("[ ]", m.profile),
        here ? t.prompt.Render(name, m.profile) : t.subtle.Render(name, m.profile));
  }
  return out;
}

std::string WarningBox(const Model& m) {
  const Style box =
      Style().Border().BorderForeground(kColorError).Foreground(kColorError).Padding(0, 2);
  return box.Render(
      fmt::format("Warning: You are switching environment/port\n"
                  "  Env:    {} -> {}\n"
                  "  Port:   {} -> {}",
                  m.original_env, EnvironmentName(m), m.original_port, CurrentPort(m)),
      m.profile);
}

std::string SummaryApps(const Model& m) {
  std::string out;
  auto add = [&out](std::string_view name) {
    if (!out.empty()) out += ", ";
    out += name;
  };
  for (int i = 0; i < kCustomChoice; ++i) {
    if (m.apps_selected[i]) add(kAppChoices[i]);
  }
  for (const config::App& app : m.custom_apps) add(app.name);
  return out;
}

std::string SummaryBox(const Model& m) {
  const Style box = Style().Border().BorderForeground(kColorSuccess).Padding(1, 2);
  const std::string summary = fmt::format(
      "--- Summary ---\n"
      "  Company:        {}\n"
      "  Host Name:      {}\n"
      "  Port:           {}\n"
      "  Environment:    {}\n"
      "  Admin Password: {}\n"
      "  Docker Image:   {}\n"
      "  Docker Version: {}\n"
      "  Apps:           {}\n"
      "  Auto Check Ver: {}\n"
      "  Services:       mariadb, redis, frontend (nginx), backend, websocket, queue, scheduler",
      m.company_input.Value(), m.host_name_input.Value(), m.port_input.Value(), EnvironmentName(m),
      Masked(m.admin_pwd_input.Value()), m.image_input.Value(), m.version_input.Value(),
      SummaryApps(m), AutoCheckChosen(m) ? "Yes" : "No");
  return box.Render(summary, m.profile);
}

std::string AutoCheckMessage(const Model& m) {
  const std::string answer = text::AsciiLower(text::TrimSpace(m.auto_check_input.Value()));
  if (answer.empty() || answer == "y" || answer == "n") return "";
  return "[Validation Error] Please enter 'y' for Yes or 'n' for No!";
}

std::string StepBody(const Model& m) {
  const Theme& t = GetTheme();
  switch (m.step) {
    case Step::kCompany:
      return Field(
          m, "▸ Company Name: ", m.company_input,
          MessageIfBlank(m.company_input, "[Validation Error] Company Name cannot be empty!"));
    case Step::kHostName:
      return Field(m, "▸ Host Name: ", m.host_name_input);
    case Step::kPort:
      return Field(m, "▸ Port: ", m.port_input, PortMessage(m));
    case Step::kEnvironment:
      return t.prompt.Render("▸ Environment (use Up/Down arrows to select):", m.profile) + "\n\n" +
             EnvironmentList(m);
    case Step::kAdminPassword:
      return Field(m, "▸ Admin Password: ", m.admin_pwd_input, PasswordMessage(m));
    case Step::kImage:
      return Field(
          m, "▸ Docker Image: ", m.image_input,
          MessageIfBlank(m.image_input, "[Validation Error] Docker Image cannot be empty!"));
    case Step::kVersion:
      return Field(
          m, "▸ Docker Image Version/Tag: ", m.version_input,
          MessageIfBlank(m.version_input, "[Validation Error] Docker Version cannot be empty!"));
    case Step::kApps:
      return t.prompt.Render("▸ Apps (use Space to select, Enter/Tab to confirm):", m.profile) +
             "\n\n" + AppList(m);
    case Step::kWarning:
      return WarningBox(m) + "\n\n" + Field(m, "▸ Confirm switch? (y/n): ", m.warn_input);
    case Step::kConfirm:
      return SummaryBox(m) + "\n\n" + Field(m, "▸ Confirm setup? (y/n): ", m.confirm_input);
    case Step::kCustomApps:
      return Field(m, "▸ Custom App Repository URLs (comma-separated): ", m.custom_app_input,
                   CustomAppsMessage(m)) +
             "\n\n" +
             t.subtle.Render(std::string("  Enter repository URLs, e.g.: ") + kCustomAppHintExample,
                             m.profile);
    case Step::kAutoCheck:
      return Field(m, "▸ Enable auto-check for new versions of ERPNext and Frappe? (y/n): ",
                   m.auto_check_input, AutoCheckMessage(m));
    default:
      return "";
  }
}

}  // namespace

std::string DrawProgress(Step step, ColorProfile profile) {
  const Theme& t = GetTheme();
  const int s = Number(step == Step::kWarning || step == Step::kConfirm ? kLastStep : step);
  const double r = static_cast<double>(s) / Number(kLastStep);
  const int filled = std::min(kProgressCells, static_cast<int>(kProgressCells * r));
  const int percent = std::min(100, static_cast<int>(100 * r));
  const Style on = Style().Foreground(kColorPrimary);
  const Style off = Style().Foreground(kColorSubtle);
  std::string out = t.progress.Render("Progress: [", profile);
  for (int i = 0; i < kProgressCells; ++i) {
    out += i < filled ? on.Render("■", profile) : off.Render("·", profile);
  }
  return out + t.progress.Render(fmt::format("] {}%", percent), profile);
}

std::string View(const Model& m) {
  const Theme& t = GetTheme();
  std::string out = Title(m.profile) + "\n\n" + DrawProgress(m.step, m.profile) + "\n\n";
  if (m.step != Step::kCompany) out += AnswersBlock(m) + "\n";
  out += t.panel.Render(StepBody(m), m.profile);
  return out + "\n\n" + t.subtle.Render(kFooter, m.profile);
}

}  // namespace orvik::screens

/*
 * Draws the wizard as one string, from the model alone. View asks Frame for ever sparser layouts
 * until one fits the terminal's height; Frame stacks title, progress bar, earlier answers, panel
 * and footer, and StepBody fills the panel for the current step. Widths come from PanelInner,
 * where 0 means unlimited. The inputs keep widths of their own, so FitInputsToWidth has to run
 * after each change of m.width; it shares FitField with the drawing, so the two agree on where an
 * input sits.
 */
#include "screens/wizard_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/validation.h"
#include "platform/env.h"
#include "platform/text.h"
#include "screens/theme.h"
#include "tui/width.h"

namespace orvik::screens {
namespace {

using namespace wizard;
using tui::ColorProfile;
using tui::Style;

constexpr int kProgressCells = 30;
constexpr int kFewestProgressCells = 10;
constexpr const char* kFooter = "[Tab/Shift-Tab] Navigate steps  •  [Ctrl+C] Abort";

// What a frame holds. A frame taller than the terminal takes the first of kLayouts that fits, so
// the progress bar, the whole panel with its message and the footer stay on screen.
struct Layout {
  bool answers = true;
  bool title = true;
  bool panel_padding = true;  // the panel's blank first and last lines
  bool box_padding = true;    // the summary box's blank first and last lines
  bool blanks = true;         // blank lines between blocks
};

// Ordered from fullest to sparsest, each entry giving up one thing more than the one before. View
// takes the first that fits, so a new entry must keep that order.
constexpr std::array<Layout, 6> kLayouts = {{
    {},
    {.answers = false},
    {.answers = false, .title = false},
    {.answers = false, .title = false, .panel_padding = false},
    {.answers = false, .title = false, .panel_padding = false, .box_padding = false},
    {.answers = false,
     .title = false,
     .panel_padding = false,
     .box_padding = false,
     .blanks = false},
}};

// Wider than this a panel line is hard to read.
constexpr int kPanelMaxWidth = 100;

// The panel's whole width, border included: it follows the terminal up to kPanelMaxWidth, and
// stays the same while the user types, so a keystroke redraws only the line it changed. 0 when
// the width is unknown, and everything is drawn at its natural width.
int PanelOuter(const Model& m) { return m.width > 0 ? std::min(m.width, kPanelMaxWidth) : 0; }

// The cells inside the panel's border and padding.
int PanelInner(const Model& m) {
  // At least 1, since a 0 from a very narrow terminal would be read as "no limit" by FitField and
  // Hanging.
  return m.width > 0 ? std::max(PanelOuter(m) - GetTheme().panel.HorizontalFrameSize(), 1) : 0;
}

std::string Title(const Model& m) {
  const std::string text = std::string("Corvane ORVIK Setup Wizard\n") +
                           config::settings::kBannerSlogan + " • " +
                           config::settings::kBannerWebsite;
  return GetTheme().title.MaxWidth(m.width).Render(text, m.profile);
}

// A step's prompt and the fewest cells its input should keep beside it.
struct FieldShape {
  Step step;
  const char* prompt;
  int min_cells;
};

// Holds just the steps that have a text input: FitInputsToWidth uses InputForStep's result
// unchecked, so adding the environment or app list here would dereference a null pointer.
constexpr std::array<FieldShape, 10> kFields = {{
    {Step::kCompany, "▸ Company Name: ", 10},
    {Step::kHostName, "▸ Host Name: ", 10},
    {Step::kPort, "▸ Port: ", 10},
    {Step::kAdminPassword, "▸ Admin Password: ", 10},
    {Step::kImage, "▸ Docker Image: ", 10},
    {Step::kVersion, "▸ Docker Image Version/Tag: ", 10},
    {Step::kWarning, "▸ Confirm switch? (y/n): ", 3},
    {Step::kConfirm, "▸ Confirm setup? (y/n): ", 3},
    {Step::kCustomApps, "▸ Custom App Repository URLs (comma-separated): ", 10},
    {Step::kAutoCheck, "▸ Enable auto-check for new versions of ERPNext and Frappe? (y/n): ", 3},
}};

const FieldShape& ShapeFor(Step step) {
  for (const FieldShape& shape : kFields) {
    if (shape.step == step) return shape;
  }
  // Fallback for a step without an entry; Field is called only for steps in the table.
  return kFields[0];
}

// Where a field's input goes within `inner` cells (0 = no limit): beside the prompt when it
// keeps its fewest cells there, the prompt wrapped first when it alone is too wide, otherwise on
// the line below. The input takes the rest of its line.
struct FieldFit {
  std::vector<std::string> prompt_lines;
  bool input_below = false;
  int input_cells = 0;  // 0 = no limit
};

FieldFit FitField(const FieldShape& shape, int inner, int input_prompt_cells) {
  const std::string prompt = shape.prompt;
  // Unknown width: the prompt stays on one line and input_cells stays 0.
  if (inner <= 0) return {{prompt}};
  const int wanted = input_prompt_cells + shape.min_cells;
  if (tui::DisplayWidth(prompt) + wanted <= inner) {
    // For example, "▸ Port: " takes 8 cells; with 40 inside the panel and an input prompt of 2, 8
    // + 2 + 10 fits, and the input gets 40 - 8 - 2 = 30.
    return {{prompt}, false, inner - tui::DisplayWidth(prompt) - input_prompt_cells};
  }
  FieldFit fit;
  // The prompt's trailing blank is trimmed so that it cannot force a wrap; it is put back below if
  // the input ends up beside the last line.
  const std::string wrapped = tui::Wrap(text::TrimSpace(prompt), inner);
  for (size_t start = 0;;) {
    const size_t end = wrapped.find('\n', start);
    // On the last round `end` is npos and substr takes the rest. At least one line is pushed, even
    // for an empty text, so back() below is valid.
    fit.prompt_lines.push_back(wrapped.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The extra cell is the blank between prompt and input. With 30 cells inside, a last line of 12,
  // an input prompt of 2 and a minimum of 10, 13 + 12 fits and the input gets 30 - 13 - 2 = 15.
  const int last = tui::DisplayWidth(fit.prompt_lines.back()) + 1;
  if (last + wanted <= inner) {
    fit.prompt_lines.back() += " ";
    fit.input_cells = inner - last - input_prompt_cells;
  } else {
    fit.input_below = true;
    // Never 0, which would lift the limit in just the narrowest terminals.
    fit.input_cells = std::max(inner - input_prompt_cells, 1);
  }
  return fit;
}

std::string Masked(const std::string& password) { return std::string(password.size(), '*'); }

// A reminder of the answers so far, one line each, cut at the terminal's edge.
std::string AnswersBlock(const Model& m) {
  const Theme& t = GetTheme();
  std::string out;
  auto line = [&](const char* label, const std::string& value) {
    std::string text = t.subtle.Render(label, m.profile) + " " + t.value.Render(value, m.profile);
    if (m.width > 0 && tui::DisplayWidth(text) > m.width) text = tui::Truncate(text, m.width);
    out += text + "\n";
  };
  // Compares step numbers, not the order of the way through. That works because steps 8 to 11 all
  // come after 0 to 7 and so show all seven lines, while step 3 shows company, host name and port.
  const int s = Number(m.step);
  if (s > 0) line("  Company Name:", m.company_input.Value());
  if (s > 1) line("  Host Name:   ", m.host_name_input.Value());
  if (s > 2) line("  Port:        ", m.port_input.Value());
  if (s > 3) line("  Environment: ", std::string(EnvironmentName(m)));
  if (s > 4) line("  Admin Pass:  ", Masked(m.admin_pwd_input.Value()));
  if (s > 5) line("  Docker Image:", m.image_input.Value());
  if (s > 6) line("  Docker Ver:  ", m.version_input.Value());
  // Auto-check is numbered 11 but answered before steps 8 and 9, so a number comparison would get
  // it wrong; the two steps that follow it are named instead.
  if (m.step == Step::kWarning || m.step == Step::kConfirm) {
    line("  Auto Check:  ", AutoCheckChosen(m) ? "Yes" : "No");
  }
  return out;
}

// The prompt, the input beside it (or below, see FitField), and the validation message below
// when there is one.
std::string Field(const Model& m, Step step, const tui::TextInput& input,
                  const std::string& message = "") {
  const Theme& t = GetTheme();
  // Same arguments as in FitInputsToWidth. If they differed, the input could be wider than the
  // room left for it here.
  const FieldFit fit = FitField(ShapeFor(step), PanelInner(m), tui::DisplayWidth(input.Prompt()));
  std::string out;
  for (size_t i = 0; i < fit.prompt_lines.size(); ++i) {
    if (i > 0) out += "\n";
    out += t.prompt.Render(fit.prompt_lines[i], m.profile);
  }
  out += (fit.input_below ? "\n" : "") + input.View();
  if (!message.empty()) {
    const int inner = PanelInner(m);
    out += "\n" + t.error.MaxWidth(inner).Render(message, m.profile);
  }
  return out;
}

// The screen checks the trimmed text; moving forward checks the text as typed.
std::string PortMessage(const Model& m) {
  const std::string port = text::TrimSpace(m.port_input.Value());
  int value = 0;
  // An empty port draws no message; "0", "65536" and "80a" do.
  if (port.empty()) return "";
  if (text::ParseInt(port, value) == text::IntParse::kOk && value >= 1 && value <= 65535) {
    return "";
  }
  return "[Validation Error] Port must be a valid integer in range [1, 65535]!";
}

std::string PasswordMessage(const Model& m) {
  const std::string password = text::TrimSpace(m.admin_pwd_input.Value());
  if (password.empty()) return "[Validation Error] Admin Password cannot be empty!";
  // Measured in bytes after trimming, so blanks around the password do not help it reach four: "
  // ab  " counts as 2.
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
      // Two blanks, the marker and one blank take the same four cells as the plain indent below,
      // so the names stay in one column as the marker moves.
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
    // Cursor and tick are independent: the row under the cursor is marked whether or not its app
    // is selected. The two blanks stand in for the marker to keep the boxes aligned.
    out += fmt::format(
        "{}{} {}\n", here ? t.marker.Render("▸ ", m.profile) : "  ",
        m.apps_selected[i] ? ticked.Render("[x]", m.profile) : t.subtle.Render("[ ]", m.profile),
        here ? t.prompt.Render(name, m.profile) : t.subtle.Render(name, m.profile));
  }
  return out;
}

std::string WarningBox(const Model& m) {
  const Style box = Style()
                        .Border()
                        .BorderForeground(kColorError)
                        .Foreground(kColorError)
                        .Padding(0, 2)
                        .MaxWidth(PanelInner(m));
  // The left side shows the values saved when the configuration was loaded, the right side the
  // current answers. The port is shown as a parsed number, so text that does not parse would
  // appear as 0.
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
  // Stops before the "custom" entry, which is no app itself; the apps it leads to are added from
  // custom_apps. The order matches ComposeApps, so the summary lists apps as the configuration
  // will hold them.
  for (int i = 0; i < kCustomChoice; ++i) {
    if (m.apps_selected[i]) add(kAppChoices[i]);
  }
  for (const config::App& app : m.custom_apps) add(app.name);
  return out;
}

// `lead` then `text`, wrapped to `cells` (0 = no limit) with every further line indented as far
// as the text starts.
std::string Hanging(std::string_view lead, std::string_view text, int cells) {
  const int indent = tui::DisplayWidth(lead);
  if (cells <= 0 || indent + tui::DisplayWidth(text) <= cells) {
    return std::string(lead) + std::string(text);
  }
  // With a lead of 18 cells and 60 in all, the text wraps at 42. The floor of 10 keeps words
  // readable when little is left: at 24 cells it wraps at 10, not 6, and a line may then reach 28.
  const std::string wrapped = tui::Wrap(text, std::max(cells - indent, 10));
  std::string out(lead);
  for (char c : wrapped) {
    out += c;
    if (c == '\n') out += std::string(static_cast<size_t>(indent), ' ');
  }
  return out;
}

std::string SummaryBox(const Model& m, const Layout& layout) {
  Style box = Style()
                  .Border()
                  .BorderForeground(kColorSuccess)
                  .Padding(layout.box_padding ? 1 : 0, 2)
                  .MaxWidth(PanelInner(m));
  // The box sits inside the panel, so its own border and padding come off the panel's inner width.
  // The values are wrapped to what remains before rendering, so that Hanging can indent the
  // continuation lines.
  const int cells = m.width > 0 ? std::max(PanelInner(m) - box.HorizontalFrameSize(), 1) : 0;
  // Each label is padded to 18 cells. Hanging indents by the label's width, so a label of another
  // length would break the column of values.
  const std::pair<const char*, std::string> lines[] = {
      {"  Company:        ", m.company_input.Value()},
      {"  Host Name:      ", m.host_name_input.Value()},
      {"  Port:           ", m.port_input.Value()},
      {"  Environment:    ", std::string(EnvironmentName(m))},
      {"  Admin Password: ", Masked(m.admin_pwd_input.Value())},
      {"  Docker Image:   ", m.image_input.Value()},
      {"  Docker Version: ", m.version_input.Value()},
      {"  Apps:           ", SummaryApps(m)},
      {"  Auto Check Ver: ", AutoCheckChosen(m) ? "Yes" : "No"},
      {"  Services:       ",
       "mariadb, redis, frontend (nginx), backend, websocket, queue, scheduler"},
  };
  std::string summary = "--- Summary ---";
  for (const auto& [label, value] : lines) summary += "\n" + Hanging(label, value, cells);
  return box.Render(summary, m.profile);
}

std::string AutoCheckMessage(const Model& m) {
  const std::string answer = text::AsciiLower(text::TrimSpace(m.auto_check_input.Value()));
  // Blank is accepted without a message and means no, since AutoCheckChosen looks for "y" alone.
  if (answer.empty() || answer == "y" || answer == "n") return "";
  return "[Validation Error] Please enter 'y' for Yes or 'n' for No!";
}

std::string StepBody(const Model& m, const Layout& layout) {
  const Theme& t = GetTheme();
  // Blocks are separated by an empty line, or by just a line break in the tightest layout.
  const std::string gap = layout.blanks ? "\n\n" : "\n";
  // The lists end in a blank line of their own, left out with the other blanks.
  auto list = [&layout](std::string text) {
    // Takes off the one line break after the last entry, which would otherwise cost the panel a
    // row.
    if (!layout.blanks && text.ends_with("\n")) text.pop_back();
    return text;
  };
  switch (m.step) {
    case Step::kCompany:
      return Field(
          m, m.step, m.company_input,
          MessageIfBlank(m.company_input, "[Validation Error] Company Name cannot be empty!"));
    case Step::kHostName:
      return Field(m, m.step, m.host_name_input);
    case Step::kPort:
      return Field(m, m.step, m.port_input, PortMessage(m));
    case Step::kEnvironment:
      return t.prompt.Render("▸ Environment (use Up/Down arrows to select):", m.profile) + gap +
             list(EnvironmentList(m));
    case Step::kAdminPassword:
      return Field(m, m.step, m.admin_pwd_input, PasswordMessage(m));
    case Step::kImage:
      return Field(
          m, m.step, m.image_input,
          MessageIfBlank(m.image_input, "[Validation Error] Docker Image cannot be empty!"));
    case Step::kVersion:
      return Field(
          m, m.step, m.version_input,
          MessageIfBlank(m.version_input, "[Validation Error] Docker Version cannot be empty!"));
    case Step::kApps:
      return t.prompt.Render("▸ Apps (use Space to select, Enter/Tab to confirm):", m.profile) +
             gap + list(AppList(m));
    case Step::kWarning:
      return WarningBox(m) + gap + Field(m, m.step, m.warn_input);
    case Step::kConfirm:
      return SummaryBox(m, layout) + gap + Field(m, m.step, m.confirm_input);
    case Step::kCustomApps:
      return Field(m, m.step, m.custom_app_input, CustomAppsMessage(m)) + gap +
             t.subtle.Render(
                 Hanging("  ", std::string("Enter repository URLs, e.g.: ") + kCustomAppHintExample,
                         PanelInner(m)),
                 m.profile);
    case Step::kAutoCheck:
      return Field(m, m.step, m.auto_check_input, AutoCheckMessage(m));
    default:
      return "";
  }
}

std::string Frame(const Model& m, const Layout& layout) {
  const Theme& t = GetTheme();
  const std::string gap = layout.blanks ? "\n\n" : "\n";
  std::string out;
  // The double line break can ignore layout.blanks because the one layout without blanks has no
  // title either.
  if (layout.title) out += Title(m) + "\n\n";
  out += DrawProgress(m.step, m.profile, m.width) + gap;
  // The first step has no earlier answers. AnswersBlock ends its last line itself, so the added
  // break leaves an empty line before the panel.
  if (layout.answers && m.step != Step::kCompany) out += AnswersBlock(m) + "\n";
  Style panel = t.panel.Padding(layout.panel_padding ? 1 : 0, 2).MaxWidth(m.width);
  // Width counts the padding but not the border.
  if (m.width > 0) panel = panel.Width(std::max(PanelOuter(m) - 2, 1));
  out += panel.Render(StepBody(m, layout), m.profile);
  return out + gap + t.subtle.Render(kFooter, m.profile);
}

int LineCount(std::string_view text) {
  // A frame has no line break at its end, so its rows are the breaks plus one.
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// The bar shrinks with the terminal: 30 cells from a width of 47 up, 23 at width 40, and never
// fewer than 10.
std::string DrawProgress(Step step, ColorProfile profile, int width) {
  const Theme& t = GetTheme();
  // "Progress: [" and "] 100%" take 17 cells; the bar gives up cells only when they do not fit.
  const int cells =
      width > 0 ? std::clamp(width - 17, kFewestProgressCells, kProgressCells) : kProgressCells;
  // The warning and the summary come after step 11 although they are numbered 8 and 9. Drawn by
  // number, the bar would fall back from 100% to 72% or 81%.
  const int s = Number(step == Step::kWarning || step == Step::kConfirm ? kLastStep : step);
  const double r = static_cast<double>(s) / Number(kLastStep);
  // Both figures are rounded down. At step 2 the ratio is 2/11, so 5 of 30 cells are filled and
  // the text says 18%; only the last step gives a ratio of 1 and a full bar.
  const int filled = std::min(cells, static_cast<int>(cells * r));
  const int percent = std::min(100, static_cast<int>(100 * r));
  const Style on = Style().Foreground(kColorPrimary);
  const Style off = Style().Foreground(kColorSubtle);
  std::string out = t.progress.Render("Progress: [", profile);
  for (int i = 0; i < cells; ++i) {
    out += i < filled ? on.Render("■", profile) : off.Render("·", profile);
  }
  return out + t.progress.Render(fmt::format("] {}%", percent), profile);
}

std::string View(const Model& m) {
  std::string frame;
  // The frame is rendered anew for each attempt, as its height depends on wrapping. With an
  // unknown height the first layout is taken; if none fits, the loop ends with the sparsest one,
  // too tall but complete.
  for (const Layout& layout : kLayouts) {
    frame = Frame(m, layout);
    if (m.height <= 0 || LineCount(frame) <= m.height) break;
  }
  return frame;
}

void FitInputsToWidth(Model& m) {
  // All inputs are resized, not just the focused one, because moving to another step does not
  // bring a new size message.
  for (const FieldShape& shape : kFields) {
    tui::TextInput* input = InputForStep(m, shape.step);
    input->SetWidth(FitField(shape, PanelInner(m), tui::DisplayWidth(input->Prompt())).input_cells);
  }
}

}  // namespace orvik::screens

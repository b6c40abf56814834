// The projects dashboard: every registered project in a table, the selected one's details, and
// single keys that start, stop or restart its Compose stack or forget it.
//
// Compose actions run in the background (a tui::Background command), so the in-progress text and
// the "LOADING... " status bar are drawn while docker works; the outcome comes back as an
// ActionDoneMsg. While one runs, every key except "q" and "ctrl+c" is ignored, so two actions
// never overlap and the selection cannot move under the running one.
#pragma once

#include <string>

#include "config/registry.h"
#include "platform/process.h"
#include "tui/program.h"
#include "tui/style.h"

namespace orvik::screens {

// The result of a Compose action, delivered to the loop once docker has ended.
struct ActionDoneMsg {
  std::string status;  // the success or failure line for the status bar
};

// Where Compose actions run. Inline blocks the loop until docker ends: scripted (simulation)
// runs use it, because the end of piped input stops the program at once and a background
// action's outcome would never reach the screen.
enum class ActionMode { kBackground, kInline };

inline constexpr const char* kDashboardWelcome =
    "Welcome to ERPNext Projects Manager. Press keys to control projects.";

class DashboardModel : public tui::Model {
 public:
  // `registry` and `runner` must outlive the model (and the program running it); unregistering
  // changes `registry` in place.
  DashboardModel(Registry& registry, std::string cli_version, ProcessRunner& runner);

  tui::Cmd Update(const tui::Msg& msg) override;
  std::string View() const override;

  // How View colours its text (none by default, so tests see plain text).
  void SetColorProfile(tui::ColorProfile profile) { profile_ = profile; }
  void SetActionMode(ActionMode mode) { action_mode_ = mode; }

  const Registry& GetRegistry() const { return registry_; }
  int Cursor() const { return cursor_; }
  const std::string& StatusText() const { return status_; }  // the status bar's text
  bool Loading() const { return loading_; }
  const std::string& CLIVersion() const { return cli_version_; }

 private:
  enum class Action { kStart, kStop, kRestart };

  tui::Cmd HandleKey(const std::string& key);
  tui::Cmd RunAction(Action action);
  void Unregister();
  int Count() const { return static_cast<int>(registry_.projects.size()); }

  enum class Title { kShown, kLeftOut };
  std::string LeftColumn(bool narrow, Title title = Title::kShown) const;
  std::string RightColumn() const;
  std::string Table(bool narrow) const;
  std::string Row(int index, bool narrow) const;
  std::string Details(bool narrow) const;
  std::string StatusBar(bool narrow) const;

  Registry& registry_;
  int cursor_ = 0;
  std::string status_ = kDashboardWelcome;
  bool loading_ = false;
  std::string cli_version_;

  ProcessRunner& runner_;
  tui::ColorProfile profile_ = tui::ColorProfile::kNone;
  int width_ = 0;  // terminal size from WindowSizeMsg; 0 = unknown
  int height_ = 0;
  ActionMode action_mode_ = ActionMode::kBackground;
};

// The model at its start: first project selected, the welcome line in the status bar.
DashboardModel NewDashboardModel(Registry& registry, std::string cli_version,
                                 ProcessRunner& runner);

// "YYYY-MM-DD HH:MM:SS" in the offset stored with the time.
std::string FormatCreated(const Timestamp& created);

}  // namespace orvik::screens

#include "screens/dashboard_update.h"

#include <fmt/format.h>

#include <csignal>
#include <utility>
#include <vector>

#include "routing/docker.h"
#include "screens/dashboard_view.h"

namespace orvik::screens {
namespace {

struct ActionText {
  std::vector<std::string> args;
  const char* progress;
  const char* success;
  const char* failure;
};

const ActionText& TextFor(ComposeAction action) {
  static const ActionText kTexts[] = {
      {{"up", "-d"},
       "Starting project '{}'...",
       "Project '{}' started successfully.",
       "Error starting '{}': {}"},
      {{"down"},
       "Stopping project '{}'...",
       "Project '{}' stopped successfully.",
       "Error stopping '{}': {}"},
      {{"restart"},
       "Restarting project '{}'...",
       "Project '{}' restarted successfully.",
       "Error restarting '{}': {}"},
  };
  return kTexts[static_cast<int>(action)];
}

int Count(const DashboardModel& m) { return static_cast<int>(m.registry.projects.size()); }

DashboardCmd StartAction(DashboardModel& m, ComposeAction action) {
  if (Count(m) == 0) return {};
  const ActionText& text = TextFor(action);
  const config::Project& project = m.registry.projects[static_cast<size_t>(m.cursor)];
  // An empty or relative folder would run Compose on whatever project the current directory
  // holds: refuse rather than start or stop the wrong stack.
  if (!project.path.starts_with('/')) {
    m.status =
        fmt::format(fmt::runtime(text.failure), project.name,
                    fmt::format("project folder \"{}\" is not an absolute path", project.path));
    return {};
  }
  m.loading = true;
  m.status = fmt::format(fmt::runtime(text.progress), project.name);
  return RunComposeCmd{action, project.name, routing::ComposeCommand(project.path, text.args)};
}

DashboardCmd Unregister(DashboardModel& m) {
  if (Count(m) == 0) return {};
  std::string name = m.registry.projects[static_cast<size_t>(m.cursor)].name;
  m.registry.Remove(name);
  if (m.cursor >= Count(m) && m.cursor > 0) m.cursor = Count(m) - 1;
  return UnregisterCmd{std::move(name)};
}

// q (or the end of input) while an action runs: nothing is asked; the action ends first, so its
// outcome is on screen when the program stops.
DashboardCmd QuitWhenIdle(DashboardModel& m) {
  if (!m.loading) return QuitCmd{};
  m.quit_after_action = true;
  return {};
}

// ctrl+c: at once when nothing runs; otherwise the running docker is interrupted, harder from
// the second press on, and the program quits once it has ended.
DashboardCmd Interrupt(DashboardModel& m) {
  if (!m.loading) return QuitCmd{};
  m.quit_after_action = true;
  ++m.interrupts;
  return InterruptCmd{m.interrupts == 1 ? SIGINT : SIGKILL};
}

DashboardCmd OnKey(DashboardModel& m, const std::string& key) {
  if (key == "q") return QuitWhenIdle(m);
  if (key == "ctrl+c") return Interrupt(m);
  if ((key == "up" || key == "k") && m.cursor > 0) {
    --m.cursor;
    return {};
  }
  if ((key == "down" || key == "j") && m.cursor < Count(m) - 1) {
    ++m.cursor;
    return {};
  }
  if (m.loading) return {};
  if (key == "s") return StartAction(m, ComposeAction::kStart);
  if (key == "x") return StartAction(m, ComposeAction::kStop);
  if (key == "r") return StartAction(m, ComposeAction::kRestart);
  if (key == "d") return Unregister(m);
  return {};
}

DashboardCmd OnComposeDone(DashboardModel& m, const ComposeDoneMsg& done) {
  const ActionText& text = TextFor(done.action);
  m.loading = false;
  m.interrupts = 0;
  m.status = done.result ? fmt::format(fmt::runtime(text.success), done.project)
                         : fmt::format(fmt::runtime(text.failure), done.project,
                                       done.result.error().Text());
  if (m.quit_after_action) return QuitCmd{};
  return {};
}

void OnUnregisterDone(DashboardModel& m, const UnregisterDoneMsg& done) {
  m.status = done.result
                 ? fmt::format("Project '{}' unregistered from manager list.", done.project)
                 : fmt::format("Error deleting registry entry: {}", done.result.error().Text());
}

}  // namespace

DashboardModel NewDashboardModel(config::Registry registry, std::string cli_version) {
  return DashboardModel{.registry = std::move(registry), .cli_version = std::move(cli_version)};
}

DashboardCmd Update(DashboardModel& m, const tui::Msg& msg) {
  DashboardCmd cmd;
  if (const auto* key = tui::MsgAs<tui::KeyMsg>(msg)) {
    cmd = OnKey(m, key->String());
  } else if (tui::MsgAs<tui::EofMsg>(msg)) {
    cmd = QuitWhenIdle(m);
  } else if (const auto* size = tui::MsgAs<tui::WindowSizeMsg>(msg)) {
    m.width = size->width;
    m.height = size->height;
  } else if (const auto* done = tui::MsgAs<ComposeDoneMsg>(msg)) {
    cmd = OnComposeDone(m, *done);
  } else if (const auto* removed = tui::MsgAs<UnregisterDoneMsg>(msg)) {
    OnUnregisterDone(m, *removed);
  }
  // The selection, the list, the status bar's height or the terminal may have changed.
  m.top = TableTop(m);
  return cmd;
}

}  // namespace orvik::screens

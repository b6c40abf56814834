#include "screens/dashboard_update.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "routing/docker.h"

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

DashboardCmd OnKey(DashboardModel& m, const std::string& key) {
  if (key == "q" || key == "ctrl+c") return QuitCmd{};
  if (m.loading) return {};
  if ((key == "up" || key == "k") && m.cursor > 0) {
    --m.cursor;
  } else if ((key == "down" || key == "j") && m.cursor < Count(m) - 1) {
    ++m.cursor;
  } else if (key == "s") {
    return StartAction(m, ComposeAction::kStart);
  } else if (key == "x") {
    return StartAction(m, ComposeAction::kStop);
  } else if (key == "r") {
    return StartAction(m, ComposeAction::kRestart);
  } else if (key == "d") {
    return Unregister(m);
  }
  return {};
}

void OnComposeDone(DashboardModel& m, const ComposeDoneMsg& done) {
  const ActionText& text = TextFor(done.action);
  m.loading = false;
  m.status = done.result ? fmt::format(fmt::runtime(text.success), done.project)
                         : fmt::format(fmt::runtime(text.failure), done.project,
                                       done.result.error().Text());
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
  if (const auto* key = tui::MsgAs<tui::KeyMsg>(msg)) return OnKey(m, key->String());
  if (tui::MsgAs<tui::EofMsg>(msg)) return QuitCmd{};
  if (const auto* size = tui::MsgAs<tui::WindowSizeMsg>(msg)) {
    m.width = size->width;
    m.height = size->height;
  } else if (const auto* done = tui::MsgAs<ComposeDoneMsg>(msg)) {
    OnComposeDone(m, *done);
  } else if (const auto* removed = tui::MsgAs<UnregisterDoneMsg>(msg)) {
    OnUnregisterDone(m, *removed);
  }
  return {};
}

}  // namespace orvik::screens

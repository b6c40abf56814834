#include <fmt/format.h>

#include <utility>
#include <vector>

#include "screens/dashboard_model.h"

namespace orvik::screens {
namespace {

struct ActionText {
  std::vector<std::string> args;
  const char* progress;
  const char* success;
  const char* failure;
};

const ActionText& TextFor(int action) {
  static const ActionText kTexts[] = {
      {{"compose", "up", "-d"},
       "Starting project '{}'...",
       "Project '{}' started successfully.",
       "Error starting '{}': {}"},
      {{"compose", "down"},
       "Stopping project '{}'...",
       "Project '{}' stopped successfully.",
       "Error stopping '{}': {}"},
      {{"compose", "restart"},
       "Restarting project '{}'...",
       "Project '{}' restarted successfully.",
       "Error restarting '{}': {}"},
  };
  return kTexts[action];
}

}  // namespace

DashboardModel::DashboardModel(Registry& registry, std::string cli_version, ProcessRunner& runner)
    : registry_(registry), cli_version_(std::move(cli_version)), runner_(runner) {}

DashboardModel NewDashboardModel(Registry& registry, std::string cli_version,
                                 ProcessRunner& runner) {
  return DashboardModel(registry, std::move(cli_version), runner);
}

tui::Cmd DashboardModel::Update(const tui::Msg& msg) {
  if (const auto* key = tui::MsgAs<tui::KeyMsg>(msg)) return HandleKey(key->String());
  if (tui::MsgAs<tui::EofMsg>(msg)) return tui::Quit();
  if (const auto* size = tui::MsgAs<tui::WindowSizeMsg>(msg)) {
    width_ = size->width;
    height_ = size->height;
  } else if (const auto* done = tui::MsgAs<ActionDoneMsg>(msg)) {
    loading_ = false;
    status_ = done->status;
  }
  return {};
}

tui::Cmd DashboardModel::HandleKey(const std::string& key) {
  if (key == "q" || key == "ctrl+c") return tui::Quit();
  if (loading_) return {};
  if ((key == "up" || key == "k") && cursor_ > 0) {
    --cursor_;
  } else if ((key == "down" || key == "j") && cursor_ < Count() - 1) {
    ++cursor_;
  } else if (key == "s") {
    return RunAction(Action::kStart);
  } else if (key == "x") {
    return RunAction(Action::kStop);
  } else if (key == "r") {
    return RunAction(Action::kRestart);
  } else if (key == "d") {
    Unregister();
  }
  return {};
}

tui::Cmd DashboardModel::RunAction(Action action) {
  if (Count() == 0) return {};
  const ActionText& text = TextFor(static_cast<int>(action));
  const Project& project = registry_.projects[static_cast<size_t>(cursor_)];
  // An empty or relative folder would run Compose on whatever project the current directory
  // holds: refuse rather than start or stop the wrong stack.
  if (!project.path.starts_with('/')) {
    status_ =
        fmt::format(fmt::runtime(text.failure), project.name,
                    fmt::format("project folder \"{}\" is not an absolute path", project.path));
    return {};
  }
  loading_ = true;
  status_ = fmt::format(fmt::runtime(text.progress), project.name);
  // The work gets copies: the model stays on the loop thread and may change meanwhile.
  Command command{.program = "docker", .args = text.args, .dir = project.path};
  auto work = [&runner = runner_, &text, command = std::move(command),
               name = project.name]() -> std::optional<tui::Msg> {
    Status result = runner.Run(command);
    std::string status = result
                             ? fmt::format(fmt::runtime(text.success), name)
                             : fmt::format(fmt::runtime(text.failure), name, result.error().Text());
    return tui::MakeMsg(ActionDoneMsg{std::move(status)});
  };
  if (action_mode_ == ActionMode::kBackground) return tui::Background(std::move(work));
  return Update(*work());
}

void DashboardModel::Unregister() {
  if (Count() == 0) return;
  const std::string name = registry_.projects[static_cast<size_t>(cursor_)].name;
  Status result = registry_.UnregisterProject(name);
  status_ = result ? fmt::format("Project '{}' unregistered from manager list.", name)
                   : fmt::format("Error deleting registry entry: {}", result.error().Text());
  if (cursor_ >= Count() && cursor_ > 0) cursor_ = Count() - 1;
}

}  // namespace orvik::screens

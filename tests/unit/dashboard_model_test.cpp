#include "screens/dashboard_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/registry.h"
#include "platform/fs.h"
#include "support/fake_runner.h"

namespace orvik::screens {
namespace {

namespace stdfs = std::filesystem;
using fakes::FakeRunner;
using Words = std::vector<std::string>;

// A key by the name Update matches on.
tui::Msg KeyNamed(const std::string& name) {
  if (name == "up") return tui::Key(tui::KeyType::kUp);
  if (name == "down") return tui::Key(tui::KeyType::kDown);
  if (name == "enter") return tui::Key(tui::KeyType::kEnter);
  if (name == "ctrl+c") return tui::Key(tui::KeyType::kCtrlC);
  if (name == "alt+s") return tui::KeyMsg{.runes = "s", .alt = true};
  return tui::RuneKey(name);
}

// A registry of `count` projects ("alpha", "beta", "gamma", ...) under a temporary
// XDG_CONFIG_HOME, each with a folder of its own.
class DashboardModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "orvik-dashboard-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_xdg_ = old;
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  }
  void TearDown() override {
    if (old_xdg_) {
      ::setenv("XDG_CONFIG_HOME", old_xdg_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    stdfs::remove_all(root_);
  }

  std::string ProjectDir(const std::string& name) const { return root_ + "/projects/" + name; }

  void Register(int count) {
    static const char* const kNames[] = {"alpha", "beta", "gamma", "delta"};
    Registry registry;
    for (int i = 0; i < count; ++i) {
      const std::string name = kNames[i];
      ASSERT_TRUE(fs::MkdirAll(ProjectDir(name), 0755));
      registry.Put(Project{.name = name,
                           .path = ProjectDir(name),
                           .host_name = name + ".localhost",
                           .port = 8080 + i});
    }
    ASSERT_TRUE(SaveRegistry(registry));
    auto loaded = LoadRegistry();
    ASSERT_TRUE(loaded) << loaded.error().Text();
    registry_ = *loaded;
  }

  // Names in the registry file.
  Words FileNames() {
    auto loaded = LoadRegistry();
    EXPECT_TRUE(loaded) << loaded.error().Text();
    Words names;
    if (loaded) {
      for (const Project& project : loaded->projects) names.push_back(project.name);
    }
    return names;
  }

  // Presses the keys in order; a background action runs to its end before the next key, its
  // outcome delivered as the program would. Returns whether some key asked to quit.
  bool Press(DashboardModel& model, const Words& keys) {
    bool quit = false;
    for (const std::string& key : keys) {
      tui::Cmd cmd = model.Update(KeyNamed(key));
      if (cmd.GetKind() == tui::Cmd::Kind::kBackground) {
        std::optional<tui::Msg> done = cmd.Work()();
        EXPECT_TRUE(done.has_value());
        if (done) cmd = model.Update(*done);
      }
      quit = quit || cmd.IsQuit();
    }
    return quit;
  }

  std::string root_;
  std::optional<std::string> old_xdg_;
  Registry registry_;
  FakeRunner runner_;
};

TEST_F(DashboardModelTest, StartsWithFirstProjectAndWelcome) {
  Register(2);
  DashboardModel model = NewDashboardModel(registry_, "1.3.1", runner_);
  EXPECT_EQ(model.Cursor(), 0);
  EXPECT_FALSE(model.Loading());
  EXPECT_EQ(model.CLIVersion(), "1.3.1");
  EXPECT_EQ(model.StatusText(),
            "Welcome to ERPNext Projects Manager. Press keys to control projects.");
  EXPECT_FALSE(model.Init());
}

struct KeysCase {
  const char* name;
  int projects;
  Words keys;
  std::optional<FakeRunner::Reply> docker;  // every docker run answers this
  int cursor;
  std::string status;  // "" = the welcome line
  Words file;          // project names left in the registry file
  Words commands;      // "project-folder-name: command line"
  bool quit = false;
};

class DashboardKeysTest : public DashboardModelTest,
                          public ::testing::WithParamInterface<KeysCase> {};

TEST_P(DashboardKeysTest, KeysChangeCursorStatusAndRegistry) {
  const KeysCase& c = GetParam();
  Register(c.projects);
  if (c.docker) runner_.Respond("docker", *c.docker);
  DashboardModel model = NewDashboardModel(registry_, "1.3.1", runner_);

  const bool quit = Press(model, c.keys);

  EXPECT_EQ(quit, c.quit);
  EXPECT_EQ(model.Cursor(), c.cursor);
  EXPECT_EQ(model.StatusText(), c.status.empty() ? kDashboardWelcome : c.status);
  EXPECT_FALSE(model.Loading());
  EXPECT_EQ(FileNames(), c.file);
  Words in_memory;
  for (const Project& project : model.GetRegistry().projects) in_memory.push_back(project.name);
  EXPECT_EQ(in_memory, c.file);
  Words commands;
  for (const Command& command : runner_.Commands()) {
    EXPECT_EQ(command.in, Stream::kNull);
    EXPECT_EQ(command.out, Stream::kNull);
    EXPECT_EQ(command.err, Stream::kNull);
    commands.push_back(fs::Base(command.dir) + ": " + command.Line());
  }
  EXPECT_EQ(commands, c.commands);
}

const Words kAll = {"alpha", "beta", "gamma"};

INSTANTIATE_TEST_SUITE_P(
    Table, DashboardKeysTest,
    ::testing::Values(
        KeysCase{"NoKeys", 3, {}, {}, 0, "", kAll, {}},
        KeysCase{"DownAndJ", 3, {"down", "j"}, {}, 2, "", kAll, {}},
        KeysCase{"StopsAtLast", 3, {"j", "j", "j", "down"}, {}, 2, "", kAll, {}},
        KeysCase{"StopsAtFirst", 3, {"up", "k"}, {}, 0, "", kAll, {}},
        KeysCase{"UpAndK", 3, {"j", "j", "up", "k", "j"}, {}, 1, "", kAll, {}},
        KeysCase{"Start",
                 3,
                 {"s"},
                 {},
                 0,
                 "Project 'alpha' started successfully.",
                 kAll,
                 {"alpha: docker compose up -d"}},
        KeysCase{"Stop",
                 3,
                 {"j", "x"},
                 {},
                 1,
                 "Project 'beta' stopped successfully.",
                 kAll,
                 {"beta: docker compose down"}},
        KeysCase{"Restart",
                 3,
                 {"j", "j", "r"},
                 {},
                 2,
                 "Project 'gamma' restarted successfully.",
                 kAll,
                 {"gamma: docker compose restart"}},
        KeysCase{"StartFailsWithExitStatus",
                 3,
                 {"j", "s"},
                 FakeRunner::Exit(1, "", "no such service"),
                 1,
                 "Error starting 'beta': exit status 1",
                 kAll,
                 {"beta: docker compose up -d"}},
        KeysCase{"StartWithoutDocker",
                 3,
                 {"s"},
                 FakeRunner::NotFound("docker"),
                 0,
                 "Error starting 'alpha': exec: \"docker\": executable file not found in $PATH",
                 kAll,
                 {"alpha: docker compose up -d"}},
        KeysCase{"StopFails",
                 3,
                 {"x"},
                 FakeRunner::Exit(2),
                 0,
                 "Error stopping 'alpha': exit status 2",
                 kAll,
                 {"alpha: docker compose down"}},
        KeysCase{"RestartFails",
                 3,
                 {"x", "r"},
                 FakeRunner::Exit(3),
                 0,
                 "Error restarting 'alpha': exit status 3",
                 kAll,
                 {"alpha: docker compose down", "alpha: docker compose restart"}},
        KeysCase{"UnregisterFirst",
                 3,
                 {"d"},
                 {},
                 0,
                 "Project 'alpha' unregistered from manager list.",
                 {"beta", "gamma"},
                 {}},
        KeysCase{"UnregisterMiddle",
                 3,
                 {"j", "d"},
                 {},
                 1,
                 "Project 'beta' unregistered from manager list.",
                 {"alpha", "gamma"},
                 {}},
        KeysCase{"UnregisterLastMovesToNewLast",
                 3,
                 {"j", "j", "d"},
                 {},
                 1,
                 "Project 'gamma' unregistered from manager list.",
                 {"alpha", "beta"},
                 {}},
        KeysCase{"UnregisterOnlyProject",
                 1,
                 {"d"},
                 {},
                 0,
                 "Project 'alpha' unregistered from manager list.",
                 {},
                 {}},
        KeysCase{"UnregisterAllThenKeysDoNothing",
                 3,
                 {"j", "j", "d", "d", "d", "s", "x", "r", "d", "j", "k"},
                 {},
                 0,
                 "Project 'alpha' unregistered from manager list.",
                 {},
                 {}},
        KeysCase{"EmptyRegistryIgnoresEveryKey",
                 0,
                 {"s", "x", "r", "d", "j", "k", "down", "up"},
                 {},
                 0,
                 "",
                 {},
                 {}},
        KeysCase{
            "UpperCaseKeysDoNothing", 3, {"J", "S", "X", "R", "D", "Q", "K"}, {}, 0, "", kAll, {}},
        KeysCase{"OtherKeysDoNothing", 3, {"enter", "alt+s", "a", " "}, {}, 0, "", kAll, {}},
        KeysCase{"QuitQ", 3, {"j", "q"}, {}, 1, "", kAll, {}, true},
        KeysCase{"QuitCtrlC", 0, {"ctrl+c"}, {}, 0, "", {}, {}, true}),
    [](const ::testing::TestParamInfo<KeysCase>& param_info) { return param_info.param.name; });

TEST_F(DashboardModelTest, EndOfInputQuits) {
  Register(1);
  DashboardModel model = NewDashboardModel(registry_, "1.3.1", runner_);
  EXPECT_TRUE(model.Update(tui::EofMsg{}).IsQuit());
  EXPECT_FALSE(model.Update(tui::WindowSizeMsg{80, 24}));
  EXPECT_FALSE(model.Update(tui::PasteMsg{"sxd"}));
  EXPECT_EQ(model.StatusText(), kDashboardWelcome);
  EXPECT_EQ(FileNames(), Words{"alpha"});
}

// While docker runs, the in-progress text shows, other keys are ignored and "q" still quits.
TEST_F(DashboardModelTest, BackgroundActionShowsProgressAndIgnoresKeys) {
  Register(3);
  DashboardModel model = NewDashboardModel(registry_, "1.3.1", runner_);
  Press(model, {"j"});

  tui::Cmd start = model.Update(KeyNamed("s"));
  ASSERT_EQ(start.GetKind(), tui::Cmd::Kind::kBackground);
  EXPECT_TRUE(model.Loading());
  EXPECT_EQ(model.StatusText(), "Starting project 'beta'...");
  EXPECT_NE(model.View().find(" LOADING... Starting project 'beta'... "), std::string::npos);
  EXPECT_TRUE(runner_.Commands().empty());  // docker runs on the worker, not in Update

  for (const char* key : {"j", "k", "x", "r", "d", "s"}) {
    EXPECT_FALSE(model.Update(KeyNamed(key))) << key;
  }
  EXPECT_EQ(model.Cursor(), 1);
  EXPECT_EQ(model.StatusText(), "Starting project 'beta'...");
  EXPECT_EQ(FileNames(), kAll);
  EXPECT_TRUE(model.Update(KeyNamed("q")).IsQuit());
  EXPECT_TRUE(model.Update(KeyNamed("ctrl+c")).IsQuit());

  std::optional<tui::Msg> done = start.Work()();
  ASSERT_TRUE(done.has_value());
  EXPECT_FALSE(model.Update(*done));
  EXPECT_FALSE(model.Loading());
  EXPECT_EQ(model.StatusText(), "Project 'beta' started successfully.");
  EXPECT_EQ(runner_.Lines(), Words{"docker compose up -d"});
  EXPECT_EQ(runner_.Commands()[0].dir, ProjectDir("beta"));
  EXPECT_EQ(model.View().find("LOADING..."), std::string::npos);
}

// Simulation runs the action inside the key handling: the outcome is there when Update returns.
TEST_F(DashboardModelTest, InlineActionFinishesInUpdate) {
  Register(2);
  runner_.Respond("docker compose restart", FakeRunner::Exit(1));
  DashboardModel model = NewDashboardModel(registry_, "1.3.1", runner_);
  model.SetActionMode(ActionMode::kInline);
  EXPECT_FALSE(model.Update(KeyNamed("r")));
  EXPECT_FALSE(model.Loading());
  EXPECT_EQ(model.StatusText(), "Error restarting 'alpha': exit status 1");
  EXPECT_EQ(runner_.Lines(), Words{"docker compose restart"});
}

// A hand-edited entry without an absolute folder must not run Compose in the current directory.
TEST_F(DashboardModelTest, ActionRefusesFolderThatIsNotAbsolute) {
  registry_.projects = {Project{.name = "blank", .path = ""},
                        Project{.name = "relative", .path = "erp/relative"}};
  DashboardModel model = NewDashboardModel(registry_, "1.3.1", runner_);
  EXPECT_FALSE(model.Update(KeyNamed("s")));
  EXPECT_EQ(model.StatusText(),
            "Error starting 'blank': project folder \"\" is not an absolute path");
  Press(model, {"j", "x"});
  EXPECT_EQ(model.StatusText(),
            "Error stopping 'relative': project folder \"erp/relative\" is not an absolute path");
  EXPECT_FALSE(model.Loading());
  EXPECT_TRUE(runner_.Commands().empty());
}

// The registry file is damaged after the dashboard loaded it: the entry goes from the list on
// screen, the status bar says why the file was not changed, and the damaged file stays as it is.
TEST_F(DashboardModelTest, UnregisterWriteFailureKeepsCursorInside) {
  Register(3);
  DashboardModel model = NewDashboardModel(registry_, "1.3.1", runner_);
  Press(model, {"j", "j"});
  auto path = RegistryPath();
  ASSERT_TRUE(path);
  ASSERT_TRUE(fs::WriteFile(*path, "{ damaged", 0644));

  Press(model, {"d"});

  EXPECT_TRUE(model.StatusText().starts_with("Error deleting registry entry: "))
      << model.StatusText();
  EXPECT_GT(model.StatusText().size(), std::string("Error deleting registry entry: ").size());
  EXPECT_EQ(model.Cursor(), 1);
  EXPECT_EQ(model.GetRegistry().projects.size(), 2u);
  auto text = fs::ReadFile(*path);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{ damaged");
}

}  // namespace
}  // namespace orvik::screens

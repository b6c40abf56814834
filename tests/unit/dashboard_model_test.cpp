// The dashboard as a pure model: keys through Update, checked against the selection, the status
// bar, the list in memory and the work Update hands to the runner (the runner's own tests run
// that work).
#include "screens/dashboard_model.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/registry.h"
#include "platform/fs.h"
#include "screens/dashboard_update.h"
#include "screens/dashboard_view.h"

namespace orvik::screens {
namespace {

using Words = std::vector<std::string>;

// A key by the name Update matches on.
tui::Msg KeyNamed(const std::string& name) {
  // Names not listed here fall through to RuneKey, so "j", "Q" and " " arrive as typed characters
  // with their case kept. "eof" is a message of its own kind, not a key, but goes through the same
  // helper so that key lists can contain it.
  if (name == "up") return tui::Key(tui::KeyType::kUp);
  if (name == "down") return tui::Key(tui::KeyType::kDown);
  if (name == "enter") return tui::Key(tui::KeyType::kEnter);
  if (name == "ctrl+c") return tui::Key(tui::KeyType::kCtrlC);
  if (name == "alt+s") return tui::KeyMsg{.runes = "s", .alt = true};
  if (name == "eof") return tui::EofMsg{};
  return tui::RuneKey(name);
}

// `count` projects ("alpha", "beta", "gamma", ...) in folders of their own.
config::Registry Projects(int count) {
  // Four names, so count must stay between 0 and 4; a larger count would read past the end of the
  // array. Add a name before asking for more projects.
  static const char* const kNames[] = {"alpha", "beta", "gamma", "delta"};
  config::Registry registry;
  for (int i = 0; i < count; ++i) {
    const std::string name = kNames[i];
    // For i = 1 this puts beta in /srv/erp/beta with port 8081. The path has to be absolute,
    // because Update refuses to run Compose in any other folder; the folder itself need not exist,
    // since these tests never run docker.
    registry.Put(config::Project{.name = name,
                                 .path = "/srv/erp/" + name,
                                 .host_name = name + ".localhost",
                                 .port = 8080 + i});
  }
  return registry;
}

// Keeps the registry's order, so comparing the result also catches entries that changed places,
// not just missing ones.
Words Names(const DashboardModel& m) {
  Words names;
  for (const config::Project& project : m.registry.projects) names.push_back(project.name);
  return names;
}

// A command as a line: "quit", "unregister NAME" or "FOLDER-NAME: docker compose ...".
std::string Describe(const DashboardCmd& cmd) {
  // The variant is tested one alternative at a time; what matches none of them, the empty command
  // included, ends as "" at the bottom.
  if (std::holds_alternative<QuitCmd>(cmd)) return "quit";
  if (const auto* interrupt = std::get_if<InterruptCmd>(&cmd)) {
    // SIGINT and SIGKILL get words because the tables expect them; another signal shows up by
    // number, so a mismatch can be read from the failure message.
    return interrupt->signal == SIGINT    ? "interrupt"
           : interrupt->signal == SIGKILL ? "kill"
                                          : "signal " + std::to_string(interrupt->signal);
  }
  if (const auto* unregister = std::get_if<UnregisterCmd>(&cmd)) {
    return "unregister " + unregister->project;
  }
  if (const auto* compose = std::get_if<RunComposeCmd>(&cmd)) {
    // Checked here so that every Compose command a test describes is also held to having no input
    // and no output, without each case repeating it.
    EXPECT_EQ(compose->command.in, Stream::kNull);
    EXPECT_EQ(compose->command.out, Stream::kNull);
    EXPECT_EQ(compose->command.err, Stream::kNull);
    // Only the last part of the folder is kept: /srv/erp/beta gives "beta: docker compose down",
    // which shows that the command runs in the selected project's folder.
    return fs::Base(compose->command.dir) + ": " + compose->command.Line();
  }
  return "";
}

// Presses the keys in order. Every command is recorded and its work answered as the runner
// would: docker ends with `docker`, the registry file is written without error.
Words Press(DashboardModel& m, const Words& keys, const Status& docker = Ok()) {
  Words commands;
  for (const std::string& key : keys) {
    // Update changes the model in place and returns the work still to be done; nothing is run
    // here.
    const DashboardCmd cmd = Update(m, KeyNamed(key));
    // Keys that ask for no work are left out, so the result lists just the commands and an ignored
    // key leaves no trace in it.
    if (std::holds_alternative<std::monostate>(cmd)) continue;
    commands.push_back(Describe(cmd));
    if (const auto* compose = std::get_if<RunComposeCmd>(&cmd)) {
      // The model has to be loading as soon as it hands out the command, before any answer comes
      // back.
      EXPECT_TRUE(m.loading);
      // The answer is given before the next key is pressed, so each key meets a model with nothing
      // running. Tests of keys during an action therefore call Update themselves. The action and
      // project are copied from the command, as the outcome is reported for them and not for the
      // current selection.
      Update(m, tui::MakeMsg(ComposeDoneMsg{compose->action, compose->project, docker}));
    } else if (const auto* unregister = std::get_if<UnregisterCmd>(&cmd)) {
      // Always succeeds, whatever `docker` is; the failing case has its own test, which sends this
      // message by hand.
      Update(m, tui::MakeMsg(UnregisterDoneMsg{unregister->project, Ok()}));
    }
  }
  return commands;
}

// The welcome line is spelled out here once, while the other tests compare with kDashboardWelcome;
// a changed text fails in this test alone.
TEST(DashboardModelTest, StartsWithFirstProjectAndWelcome) {
  const DashboardModel m = NewDashboardModel(Projects(2), "1.3.1");
  EXPECT_EQ(m.cursor, 0);
  EXPECT_FALSE(m.loading);
  EXPECT_EQ(m.cli_version, "1.3.1");
  EXPECT_EQ(m.status, "Welcome to ERPNext Projects Manager. Press keys to control projects.");
  EXPECT_EQ(Names(m), (Words{"alpha", "beta"}));
}

// One row of the table below. Rows are filled by position, so a new field must be added at the
// same place in each of them. `docker` answers all Compose commands of a row: in RestartFails both
// the stop and the restart end with status 3, and the status bar keeps the later message.
struct KeysCase {
  const char* name;
  int projects;
  Words keys;
  Status docker;  // how every docker command ends
  int cursor;
  std::string status;  // "" = the welcome line
  Words left;          // project names left on the list
  Words commands;      // what Update asked for, see Describe
};

class DashboardKeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(DashboardKeysTest, KeysChangeSelectionStatusAndList) {
  const KeysCase& c = GetParam();
  DashboardModel m = NewDashboardModel(Projects(c.projects), "1.3.1");

  const Words commands = Press(m, c.keys, c.docker);

  EXPECT_EQ(m.cursor, c.cursor);
  // Since "" stands for the welcome line, a row cannot expect an empty status bar.
  EXPECT_EQ(m.status, c.status.empty() ? kDashboardWelcome : c.status);
  EXPECT_FALSE(m.loading);
  EXPECT_EQ(Names(m), c.left);
  EXPECT_EQ(commands, c.commands);
}

// What Projects(3) holds, in its order; rows that start with three projects and unregister none
// expect it unchanged.
const Words kAll = {"alpha", "beta", "gamma"};

// The cursor is a zero-based index that stops at both ends. UpAndK goes 0, 1, 2, 1, 0, 1.
// Unregistering keeps the index unless it falls off the end: removing beta at 1 leaves 1, now
// gamma, while removing gamma at 2 moves to 1. UnregisterAllThenKeysDoNothing goes 2, 1, 0, 0, and
// the later keys find no project, so the message about alpha stays. The lambda at the end makes
// `name` part of the test's name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DashboardKeysTest,
    ::testing::Values(
        KeysCase{"NoKeys", 3, {}, Ok(), 0, "", kAll, {}},
        KeysCase{"DownAndJ", 3, {"down", "j"}, Ok(), 2, "", kAll, {}},
        KeysCase{"StopsAtLast", 3, {"j", "j", "j", "down"}, Ok(), 2, "", kAll, {}},
        KeysCase{"StopsAtFirst", 3, {"up", "k"}, Ok(), 0, "", kAll, {}},
        KeysCase{"UpAndK", 3, {"j", "j", "up", "k", "j"}, Ok(), 1, "", kAll, {}},
        KeysCase{"Start",
                 3,
                 {"s"},
                 Ok(),
                 0,
                 "Project 'alpha' started successfully.",
                 kAll,
                 {"alpha: docker compose up -d"}},
        KeysCase{"Stop",
                 3,
                 {"j", "x"},
                 Ok(),
                 1,
                 "Project 'beta' stopped successfully.",
                 kAll,
                 {"beta: docker compose down"}},
        KeysCase{"Restart",
                 3,
                 {"j", "j", "r"},
                 Ok(),
                 2,
                 "Project 'gamma' restarted successfully.",
                 kAll,
                 {"gamma: docker compose restart"}},
        KeysCase{"StartFailsWithExitStatus",
                 3,
                 {"j", "s"},
                 Fail(Error::FromExit(1)),
                 1,
                 "Error starting 'beta': exit status 1",
                 kAll,
                 {"beta: docker compose up -d"}},
        KeysCase{"StartWithoutDocker",
                 3,
                 {"s"},
                 Fail("exec: \"docker\": executable file not found in $PATH"),
                 0,
                 "Error starting 'alpha': exec: \"docker\": executable file not found in $PATH",
                 kAll,
                 {"alpha: docker compose up -d"}},
        KeysCase{"StopFails",
                 3,
                 {"x"},
                 Fail(Error::FromExit(2)),
                 0,
                 "Error stopping 'alpha': exit status 2",
                 kAll,
                 {"alpha: docker compose down"}},
        KeysCase{"RestartFails",
                 3,
                 {"x", "r"},
                 Fail(Error::FromExit(3)),
                 0,
                 "Error restarting 'alpha': exit status 3",
                 kAll,
                 {"alpha: docker compose down", "alpha: docker compose restart"}},
        KeysCase{"UnregisterFirst",
                 3,
                 {"d"},
                 Ok(),
                 0,
                 "Project 'alpha' unregistered from manager list.",
                 {"beta", "gamma"},
                 {"unregister alpha"}},
        KeysCase{"UnregisterMiddle",
                 3,
                 {"j", "d"},
                 Ok(),
                 1,
                 "Project 'beta' unregistered from manager list.",
                 {"alpha", "gamma"},
                 {"unregister beta"}},
        KeysCase{"UnregisterLastMovesToNewLast",
                 3,
                 {"j", "j", "d"},
                 Ok(),
                 1,
                 "Project 'gamma' unregistered from manager list.",
                 {"alpha", "beta"},
                 {"unregister gamma"}},
        KeysCase{"UnregisterOnlyProject",
                 1,
                 {"d"},
                 Ok(),
                 0,
                 "Project 'alpha' unregistered from manager list.",
                 {},
                 {"unregister alpha"}},
        KeysCase{"UnregisterAllThenKeysDoNothing",
                 3,
                 {"j", "j", "d", "d", "d", "s", "x", "r", "d", "j", "k"},
                 Ok(),
                 0,
                 "Project 'alpha' unregistered from manager list.",
                 {},
                 {"unregister gamma", "unregister beta", "unregister alpha"}},
        KeysCase{"EmptyRegistryIgnoresEveryKey",
                 0,
                 {"s", "x", "r", "d", "j", "k", "down", "up"},
                 Ok(),
                 0,
                 "",
                 {},
                 {}},
        KeysCase{"UpperCaseKeysDoNothing",
                 3,
                 {"J", "S", "X", "R", "D", "Q", "K"},
                 Ok(),
                 0,
                 "",
                 kAll,
                 {}},
        KeysCase{"OtherKeysDoNothing", 3, {"enter", "alt+s", "a", " "}, Ok(), 0, "", kAll, {}},
        KeysCase{"QuitQ", 3, {"j", "q"}, Ok(), 1, "", kAll, {"quit"}},
        KeysCase{"QuitCtrlC", 0, {"ctrl+c"}, Ok(), 0, "", {}, {"quit"}}),
    [](const ::testing::TestParamInfo<KeysCase>& param_info) { return param_info.param.name; });

TEST(DashboardModelTest, EndOfInputQuits) {
  DashboardModel m = NewDashboardModel(Projects(1), "1.3.1");
  // With nothing running, the end of input quits at once; during an action it waits, as
  // EndOfInputWaitsThenQuits shows. Update only returns the request, so the model can be used
  // further below.
  EXPECT_TRUE(std::holds_alternative<QuitCmd>(Update(m, tui::EofMsg{})));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(Update(m, tui::WindowSizeMsg{80, 24})));
  // The pasted letters are all action keys. Pasted text must not act as key presses, or a stray
  // paste could stop or unregister a project.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(Update(m, tui::PasteMsg{"sxd"})));
  EXPECT_EQ(m.status, kDashboardWelcome);
  EXPECT_EQ(Names(m), Words{"alpha"});
  EXPECT_EQ(m.width, 80);
  EXPECT_EQ(m.height, 24);
}

// One row of keys pressed between the start of an action and its end. `status` leaves out the
// loading mark, which the test adds when it searches the view.
struct RunningCase {
  const char* name;
  Words keys;          // pressed while "start" runs for beta
  Status docker;       // how it ends
  int cursor;          // the selection afterwards
  Words commands;      // what the keys asked for, see Describe
  std::string status;  // the status bar while it runs
  bool quits;          // its end quits
};

class DashboardRunningTest : public ::testing::TestWithParam<RunningCase> {};

// While docker runs, the selection moves, action keys are ignored, q waits for the end and
// ctrl+c interrupts; the outcome names the project the action ran for.
TEST_P(DashboardRunningTest, KeysWhileAnActionRuns) {
  const RunningCase& c = GetParam();
  DashboardModel m = NewDashboardModel(Projects(3), "1.3.1");
  Press(m, {"j"});
  // Calls Update and not Press, which would answer the command right away and leave no running
  // action to press keys against.
  const DashboardCmd start = Update(m, KeyNamed("s"));
  EXPECT_EQ(start, DashboardCmd(RunComposeCmd{.action = ComposeAction::kStart,
                                              .project = "beta",
                                              .command = {.program = "docker",
                                                          .args = {"compose", "up", "-d"},
                                                          .dir = "/srv/erp/beta"}}));
  // The rest means nothing unless an action is running, so the test stops here if it is not.
  ASSERT_TRUE(m.loading);

  Words commands;
  for (const std::string& key : c.keys) {
    const DashboardCmd cmd = Update(m, KeyNamed(key));
    if (!std::holds_alternative<std::monostate>(cmd)) commands.push_back(Describe(cmd));
  }
  // The model hands out no second Compose command or unregistration while one action runs; only
  // interrupts may appear here.
  EXPECT_EQ(commands, c.commands);
  EXPECT_EQ(m.cursor, c.cursor);
  EXPECT_EQ(Names(m), kAll);
  // Neither q nor ctrl+c ends the loading by itself; only the ComposeDoneMsg sent below does.
  EXPECT_TRUE(m.loading);
  // Looks in the drawn view, where the running message stands behind the loading mark; a mismatch
  // prints the whole view.
  EXPECT_NE(View(m).find(" LOADING... " + c.status + " "), std::string::npos) << View(m);

  // The message names beta even when the selection has moved. In SelectionMoves the cursor goes 1,
  // 2, 1, 0, 0, yet the outcome must still speak of beta.
  const DashboardCmd end =
      Update(m, tui::MakeMsg(ComposeDoneMsg{ComposeAction::kStart, "beta", c.docker}));
  // An earlier q, end of input or ctrl+c turns the end of the action into a quit, whether docker
  // succeeded or not.
  EXPECT_EQ(std::holds_alternative<QuitCmd>(end), c.quits);
  EXPECT_FALSE(m.loading);
  EXPECT_EQ(m.status, c.docker ? "Project 'beta' started successfully."
                               : "Error starting 'beta': " + c.docker.error().Text());
  EXPECT_EQ(View(m).find("LOADING..."), std::string::npos);
  EXPECT_EQ(m.cursor, c.cursor);
}

// The error text reaches the status bar unchanged, so an interrupted start ends as "Error starting
// 'beta': signal: interrupt".
const Status kInterrupted = Fail("signal: interrupt");
const Status kKilled = Fail("signal: killed");
const std::string kStarting = "Starting project 'beta'...";

// Rows start with the cursor at 1, on beta. The note behind the message follows the strongest
// request so far: in QThenCtrlC the interrupting note replaces the quitting one. The first ctrl+c
// asks for SIGINT and later ones for SIGKILL, so three presses give interrupt, kill, kill. Moving
// still works after q, which is why QWaitsThenQuits ends at 2.
INSTANTIATE_TEST_SUITE_P(
    Table, DashboardRunningTest,
    ::testing::Values(
        RunningCase{"NothingPressed", {}, Ok(), 1, {}, kStarting, false},
        RunningCase{"SelectionMoves", {"j", "k", "k", "up"}, Ok(), 0, {}, kStarting, false},
        RunningCase{
            "ActionKeysIgnored", {"x", "r", "d", "s", "j", "s"}, Ok(), 2, {}, kStarting, false},
        RunningCase{
            "FailureNamesItsProject", {"k"}, Fail(Error::FromExit(1)), 0, {}, kStarting, false},
        RunningCase{"QWaitsThenQuits",
                    {"q", "q", "j"},
                    Ok(),
                    2,
                    {},
                    kStarting + " (quitting when done)",
                    true},
        RunningCase{"EndOfInputWaitsThenQuits",
                    {"eof"},
                    Ok(),
                    1,
                    {},
                    kStarting + " (quitting when done)",
                    true},
        RunningCase{"CtrlCInterrupts",
                    {"ctrl+c"},
                    kInterrupted,
                    1,
                    {"interrupt"},
                    kStarting + " (interrupting; ctrl+c again to kill)",
                    true},
        RunningCase{"CtrlCAgainKills",
                    {"ctrl+c", "ctrl+c", "ctrl+c"},
                    kKilled,
                    1,
                    {"interrupt", "kill", "kill"},
                    kStarting + " (killing)",
                    true},
        RunningCase{"QThenCtrlC",
                    {"q", "ctrl+c"},
                    kInterrupted,
                    1,
                    {"interrupt"},
                    kStarting + " (interrupting; ctrl+c again to kill)",
                    true}),
    [](const ::testing::TestParamInfo<RunningCase>& param_info) { return param_info.param.name; });

// The next action after an interrupted one starts afresh: one ctrl+c interrupts it again.
TEST(DashboardModelTest, InterruptsCountPerAction) {
  DashboardModel m = NewDashboardModel(Projects(1), "1.3.1");
  Update(m, KeyNamed("s"));
  Update(m, KeyNamed("ctrl+c"));
  // Ends the first action with one interrupt already counted against it.
  Update(m, tui::MakeMsg(ComposeDoneMsg{ComposeAction::kStart, "alpha", kInterrupted}));
  m.quit_after_action = false;  // as if the program had gone on
  Update(m, KeyNamed("x"));
  // If the count were carried over from the start, this press would be the second and ask for
  // SIGKILL.
  EXPECT_EQ(Update(m, KeyNamed("ctrl+c")), DashboardCmd(InterruptCmd{SIGINT}));
}

// A hand-edited entry without an absolute folder must not run Compose in the current directory.
TEST(DashboardModelTest, ActionRefusesFolderThatIsNotAbsolute) {
  config::Registry registry;
  // Sets the list directly, without Put, to stand for entries read from an edited file. One path
  // is empty, the other relative.
  registry.projects = {config::Project{.name = "blank", .path = ""},
                       config::Project{.name = "relative", .path = "erp/relative"}};
  DashboardModel m = NewDashboardModel(registry, "1.3.1");
  // Update itself refuses, so no command reaches the runner and Press has nothing to record or
  // answer.
  EXPECT_EQ(Press(m, {"s"}), Words{});
  EXPECT_EQ(m.status, "Error starting 'blank': project folder \"\" is not an absolute path");
  EXPECT_EQ(Press(m, {"j", "x"}), Words{});
  EXPECT_EQ(m.status,
            "Error stopping 'relative': project folder \"erp/relative\" is not an absolute path");
  // A refused action gets no ComposeDoneMsg, so if loading were set here nothing would clear it
  // and the action keys would stay ignored.
  EXPECT_FALSE(m.loading);
}

// The registry file could not be written: the entry is gone from the list on screen all the
// same, the status bar says why the file was not changed, and the selection stays inside.
TEST(DashboardModelTest, UnregisterFailureIsShownAndCursorStaysInside) {
  DashboardModel m = NewDashboardModel(Projects(3), "1.3.1");
  Press(m, {"j", "j"});
  // Sent through Update directly, because Press would answer the unregistration with success.
  EXPECT_EQ(Update(m, KeyNamed("d")), DashboardCmd(UnregisterCmd{"gamma"}));
  Update(m, tui::MakeMsg(UnregisterDoneMsg{"gamma", Fail("invalid character 'd'")}));
  EXPECT_EQ(m.status, "Error deleting registry entry: invalid character 'd'");
  // The cursor was at 2, on gamma; with two entries left, 2 would be past the end, so it moves to
  // 1.
  EXPECT_EQ(m.cursor, 1);
  EXPECT_EQ(Names(m), (Words{"alpha", "beta"}));
}

}  // namespace
}  // namespace orvik::screens

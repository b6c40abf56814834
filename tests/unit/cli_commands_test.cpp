// The real command tree through the built binary: exit status, standard output and the one
// "Error: " line on standard error, for every parser message the commands rely on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/help.h"
#include "cli/root.h"
#include "platform/exit.h"
#include "support/golden.h"
#include "support/temp_project.h"

namespace orvik::cli {
namespace {

namespace stdfs = std::filesystem;

// The status stays -1 when the spawn fails or a signal ends the child. A normal exit gives 0 to
// 255, so -1 never matches an expected row.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the file byte for byte in binary mode. A file that cannot be opened gives an empty string,
// the same as an empty file.
std::string Slurp(const stdfs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class CommandsTest : public support::TempProject {
 protected:
  // HOME is passed as this folder, so it has to exist before the first run in each test.
  void SetUp() override { MakeDir("home"); }

  // Runs the binary with a fixed, small environment and no standard input.
  Outcome RunOrvik(const std::vector<std::string>& words) {
    // argv_text owns the characters and argv only points into them. All words are therefore added
    // before the first pointer is taken, because a growing vector moves its strings and would
    // leave the pointers dangling.
    std::vector<std::string> argv_text{ORVIK_BINARY};
    argv_text.insert(argv_text.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& word : argv_text) argv.push_back(word.data());
    // posix_spawn finds the end of both argv and envp by a null pointer, so neither list may go
    // without one.
    argv.push_back(nullptr);
    std::string home = "HOME=" + Path("home");
    // An empty bin folder: nothing the binary could start (a real docker above all) is reachable.
    std::string path = "PATH=" + MakeDir("bin");
    // This is the child's whole environment. Nothing is inherited from the test process, so
    // variables set on the developer's machine cannot change a result.
    char* envp[] = {home.data(), path.data(), nullptr};
    // Output goes to files and not to pipes, so the child can't block on a full pipe while this
    // process is still waiting for it. O_TRUNC matters because every run within a test reuses the
    // same two paths, and a shorter output would otherwise keep the tail of the longer one before
    // it.
    std::string out_path = Path("out"), err_path = Path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno. When it is not 0 there is no
    // child to wait for, and the default Outcome with status -1 goes back.
    int spawned = posix_spawn(&pid, ORVIK_BINARY, &actions, nullptr, argv.data(), envp);
    // Destroyed before the early return below, so the action list is freed whether or not the
    // child started.
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) return outcome;
    int wait_status = 0;
    // A signal delivered to the test process makes waitpid return early with EINTR. Waiting again
    // ensures the output files are read after the child has finished writing them.
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    // WEXITSTATUS has a meaning only after a normal exit, so the other endings are mapped to -1.
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    outcome.out = Slurp(out_path);
    outcome.err = Slurp(err_path);
    return outcome;
  }
};

// Walks from the root one word at a time: {"app", "install"} goes root, app, install, and an empty
// path gives the root's own help. Each word must name an existing command, as the result of Child
// is dereferenced at once. The text is returned by value because the tree is destroyed on return.
std::string Help(const std::vector<std::string>& path) {
  auto root = BuildTree();
  const Command* command = root.get();
  for (const auto& word : path) command = command->Child(word);
  return HelpText(*command);
}

// Each row is a separate process, and both streams are compared in full. The expectations are
// EXPECT and not ASSERT, so one failing row doesn't hide the rows after it.
TEST_F(CommandsTest, Table) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string err;  // the whole standard error
    std::string out;  // the whole standard output, unless "*" (anything)
  };
  // The expected help comes from the same code as the binary's, so these rows prove which
  // command's help is printed, not its wording. The golden files below pin the wording.
  const std::string kRootHelp = Help({});
  const std::string kAppHelp = Help({"app"});
  // Suggestions are names within two edits of the typed word or names that start with it. For
  // "ver", dev and new are two edits away, while verify and version begin with it. For "import",
  // export is two edits away and import:lang begins with it. The row with "--token=" passes the
  // required flag check because the flag was given, and fails later in the handler because its
  // value is empty.
  const Case cases[] = {
      // Version shortcut and its near misses.
      {{"-v", "x"}, 1, "Error: unknown shorthand flag: 'v' in -v\n", ""},
      {{"x", "-v"}, 1, "Error: unknown command \"x\" for \"orvik\"\n", ""},
      {{"--version", "x"}, 1, "Error: unknown flag: --version\n", ""},
      {{"version", "x"}, 1, "Error: unknown command \"x\" for \"orvik version\"\n", ""},
      {{"version", "-v"}, 1, "Error: unknown shorthand flag: 'v' in -v\n", ""},
      // Argument rules.
      {{"new"}, 1, "Error: accepts 1 arg(s), received 0\n", ""},
      {{"restore", "a", "b"}, 1, "Error: accepts 1 arg(s), received 2\n", ""},
      {{"set:hostname"}, 1, "Error: accepts 1 arg(s), received 0\n", ""},
      {{"migrate-from", "1.1", "x"}, 1, "Error: accepts 1 arg(s), received 2\n", ""},
      {{"app", "uninstall"}, 1, "Error: accepts 1 arg(s), received 0\n", ""},
      {{"dev", "create-app", "a", "b"}, 1, "Error: accepts 1 arg(s), received 2\n", ""},
      {{"devmode", "on", "off"}, 1, "Error: accepts at most 1 arg(s), received 2\n", ""},
      {{"reset-password", "a", "b", "c"}, 1, "Error: accepts at most 1 arg(s), received 3\n", ""},
      {{"upgrade", "1", "2"}, 1, "Error: accepts at most 1 arg(s), received 2\n", ""},
      {{"verify", "a", "b"}, 1, "Error: accepts at most 1 arg(s), received 2\n", ""},
      {{"exec"}, 1, "Error: requires at least 1 arg(s), only received 0\n", ""},
      {{"app", "install"}, 1, "Error: accepts between 1 and 2 arg(s), received 0\n", ""},
      {{"app", "install", "a", "b", "c"},
       1,
       "Error: accepts between 1 and 2 arg(s), received 3\n",
       ""},
      {{"dashboard", "x"}, 1, "Error: unknown command \"x\" for \"orvik dashboard\"\n", ""},
      // The argument rule is checked before required flags.
      {{"export:lang"}, 1, "Error: accepts 1 arg(s), received 0\n", ""},
      {{"export:lang", "vi"}, 1, "Error: required flag(s) \"file\" not set\n", ""},
      {{"import:lang", "vi", "--file"}, 1, "Error: flag needs an argument: --file\n", ""},
      {{"github", "login"}, 1, "Error: required flag(s) \"token\" not set\n", ""},
      // Unknown commands and flags.
      {{"foo"}, 1, "Error: unknown command \"foo\" for \"orvik\"\n", ""},
      {{"ver"},
       1,
       "Error: unknown command \"ver\" for \"orvik\"\n\nDid you mean this?\n\tdev\n\tnew\n"
       "\tverify\n\tversion\n\n",
       ""},
      {{"import"},
       1,
       "Error: unknown command \"import\" for \"orvik\"\n\nDid you mean "
       "this?\n\texport\n\timport:lang\n\n",
       ""},
      {{"app", "install", "x", "--bogus"}, 1, "Error: unknown flag: --bogus\n", ""},
      {{"exec", "ls", "-la"}, 1, "Error: unknown shorthand flag: 'l' in -la\n", ""},
      {{"new", "d", "--port", "abc"},
       1,
       "Error: invalid argument \"abc\" for \"--port\" flag: parsing \"abc\": invalid syntax\n",
       ""},
      {{"run", "--dry-run=maybe"},
       1,
       "Error: invalid argument \"maybe\" for \"--dry-run\" flag: parsing \"maybe\": invalid "
       "syntax\n",
       ""},
      // Reaching the handlers: aliases, "--", flags after positionals, ignored arguments.
      // (run outside any project, so the handlers stop at loading the configuration)
      {{"app", "upgrade", "x"}, 1, "Error: no configuration found: file does not exist\n", ""},
      {{"exec", "--", "ls", "-la"},
       1,
       "Error: no configuration found in the current directory: file does not exist\n",
       ""},
      {{"export:lang", " ", "-f", "vi.csv"}, 1, "Error: invalid language code\n", ""},
      {{"import:lang", "-fvi.csv", " "}, 1, "Error: invalid language code\n", ""},
      {{"github", "login", "--token="}, 1, "Error: token cannot be empty, use --token flag\n", ""},
      {{"backup", "ignored", "words"},
       1,
       "Error: no configuration found: file does not exist\n",
       ""},
      // A forbidden character in the directory: new ends with status 1 and says nothing.
      {{"new", "d|x", "--local", "--name", "My Co", "--port", "8123"}, 1, "", ""},
      // Help and groups succeed.
      {{}, 0, "", kRootHelp},
      {{"-h"}, 0, "", kRootHelp},
      {{"help"}, 0, "", kRootHelp},
      {{"app"}, 0, "", kAppHelp},
      {{"app", "nonsense"}, 0, "", kAppHelp},
      {{"app", "--help"}, 0, "", kAppHelp},
      {{"help", "app"}, 0, "", kAppHelp},
      {{"app", "install", "-h"}, 0, "", Help({"app", "install"})},
      {{"help", "app", "upgrade"}, 0, "", Help({"app", "update"})},
      {{"dev"}, 0, "", Help({"dev"})},
      {{"github", "x"}, 0, "", Help({"github"})},
      {{"ssh-key"}, 0, "", Help({"ssh-key"})},
      {{"help", "nothing"}, 0, "", "Unknown help topic \"nothing\"\n" + kRootHelp},
      {{"new", "-h", "--bogus"}, 1, "Error: unknown flag: --bogus\n", ""},
  };
  for (const Case& c : cases) {
    // Adds the row's words to every failure message below, since the line number alone is the same
    // for all rows.
    SCOPED_TRACE("orvik " + ::testing::PrintToString(c.words));
    Outcome got = RunOrvik(c.words);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.err, c.err);
    if (c.out != "*") {
      EXPECT_EQ(got.out, c.out);
    }
  }
}

// The output of the version command serves as the reference for both shortcuts. The shortcuts hold
// only when the flag is the single word, as the first rows of Table show. The number searched for
// has to change together with the version the binary prints.
TEST_F(CommandsTest, VersionForms) {
  const std::string banner = RunOrvik({"version"}).out;
  EXPECT_NE(banner.find("1.3.1"), std::string::npos) << banner;
  for (const char* form : {"--version", "-v"}) {
    Outcome got = RunOrvik({form});
    EXPECT_EQ(got.status, 0) << form;
    EXPECT_EQ(got.out, banner) << form;
    EXPECT_EQ(got.err, "") << form;
  }
}

// The default shown in the help is built from the child's HOME. The expected path is therefore the
// one RunOrvik passes, and Help() can't be used here because it would build the tree under the
// test process's own HOME.
TEST_F(CommandsTest, SshKeyPathDefaultsToHomeSsh) {
  Outcome got = RunOrvik({"ssh-key", "import", "-h"});
  EXPECT_NE(got.out.find("(default \"" + Path("home/.ssh") + "\")"), std::string::npos) << got.out;
}

// Only a telling fragment of each script is searched for, so the rest of the script may change
// without breaking the test.
TEST_F(CommandsTest, CompletionScriptsPrint) {
  Outcome bash = RunOrvik({"completion", "bash"});
  EXPECT_EQ(bash.status, 0);
  EXPECT_NE(bash.out.find("complete -F __orvik_complete orvik"), std::string::npos);
  Outcome zsh = RunOrvik({"completion", "zsh"});
  EXPECT_NE(zsh.out.find("bashcompinit"), std::string::npos);
  // An unknown word under this group prints the group's help, as "app nonsense" does in Table.
  EXPECT_EQ(RunOrvik({"completion", "tcsh"}).out, Help({"completion"}));
}

// Pins the help wording that Table takes for granted. A deliberate change to these texts needs new
// golden files.
TEST(HelpGoldenTest, RootAndAliasedCommand) {
  support::ExpectGolden("cli/root_help.txt", Help({}));
  support::ExpectGolden("cli/app_update_help.txt", Help({"app", "update"}));
}

// The status has to survive both ways of adding context, Wrap on the request and Wrapped around
// it. An ordinary error with the same text gives nullopt, so the request is not recognised by its
// message, and neither is an error made by FromExit. A request for status 0 must still differ from
// no request at all.
TEST(ExitRequestTest, CarriesTheStatusThroughWrapping) {
  EXPECT_EQ(RequestedExit(ExitRequest(0)), 0);
  EXPECT_EQ(RequestedExit(ExitRequest(1).Wrap("new")), 1);
  EXPECT_EQ(RequestedExit(Error::Wrapped("provisioning failed", ExitRequest(3))), 3);
  EXPECT_EQ(RequestedExit(Error("exit requested with status 1")), std::nullopt);
  EXPECT_EQ(RequestedExit(Error::FromExit(2)), std::nullopt);
}

}  // namespace
}  // namespace orvik::cli

// The framework patches where the apps folder is a volume: the backend container's copies are
// read, patched with the same edits as on the host and written back through the container's own
// user, without any wait. The development layout keeps patching (and waiting for) the host's
// apps folder.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "provision/patches.h"
#include "provision_test_support.h"
#include "store/project_files.h"

namespace orvik::provision::testing {
namespace {

using Lines = std::vector<std::string>;

const std::string kExec = "docker compose exec -T backend ";
const Lines kPreflight = {"docker compose version", "docker info", "docker compose up -d"};
const std::string kWizard = ContainerSources::Path(FrameworkFile::kSetupWizard);
const std::string kHooks = ContainerSources::Path(FrameworkFile::kHooks);
const std::string kDesk = ContainerSources::Path(FrameworkFile::kDeskScript);

const char* const kWizardDone =
    "✓ Successfully patched setup_wizard.js to fix default language selection\n";
const char* const kHooksDone =
    "✓ Successfully patched hooks.py to disable background update checking task\n";
const char* const kDeskDone =
    "✓ Successfully patched desk.js to disable frontend update notifications popup\n";

std::string Golden(const std::string& name) {
  auto text = fs::ReadFile(std::string(ORVIK_SOURCE_DIR) + "/tests/golden/patches/" + name);
  EXPECT_TRUE(text) << name;
  return text ? *text : "";
}

// The commands that copy one file back: the new bytes beside it, its mode, then the rename.
Lines CopyBack(const std::string& path) {
  std::string staged = path + ".orvik-new";
  return {kExec + "tee " + staged, kExec + "chmod --reference=" + path + " " + staged,
          kExec + "mv -f " + staged + " " + path};
}

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The backend container's files behind "docker compose exec -T backend": cat, tee, chmod
// --reference, mv -f and rm -f act on `files`; every command is recorded; anything else
// succeeds silently (the preflight and the stack start).
class ContainerRunner : public fakes::FakeRunner {
 public:
  ContainerRunner() {
    AnswerIf(
        [](const Command& command) {
          const std::vector<std::string>& a = command.args;
          return a.size() >= 6 && a[0] == "compose" && a[1] == "exec" && a[2] == "-T" &&
                 a[3] == "backend";
        },
        [this](const Command& command) { return Answer(command); });
  }

  std::map<std::string, std::string> files;
  // A program (cat, tee, chmod, mv) that fails with exit status 1 and this error output.
  std::map<std::string, std::string> fails;

 private:
  Reply Answer(const Command& command) {
    const std::vector<std::string>& a = command.args;
    auto fail = [](const std::string& said) { return Exit(1, "", said); };
    const std::string& program = a[4];
    if (auto it = fails.find(program); it != fails.end()) return fail(it->second);
    if (program == "cat") {
      auto it = files.find(a[5]);
      if (it == files.end()) return fail("cat: " + a[5] + ": No such file or directory\n");
      return Output(it->second);
    }
    if (program == "tee") {
      files[a[5]] = command.in == Stream::kCapture ? command.input : "";
    } else if (program == "chmod") {
      std::string reference = a[5].substr(std::string("--reference=").size());
      if (!files.contains(reference) || !files.contains(a[6])) return fail("chmod: no file\n");
    } else if (program == "mv") {
      auto it = files.find(a[6]);
      if (a[5] != "-f" || it == files.end()) return fail("mv: no file\n");
      files[a[7]] = it->second;
      files.erase(it);
    } else if (program == "rm") {
      files.erase(a[6]);
    }
    return Reply{};
  }
};

class ContainerPatchesTest : public ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    AddTool("docker");
  }

  // A provisioned project: only the start and the patches run.
  void Provisioned(const std::string& environment, bool auto_check_version) {
    WriteProject({}, "", auto_check_version);
    auto cfg = config::LoadConfig(Dir());
    ASSERT_TRUE(cfg);
    cfg->environment = environment;
    ASSERT_TRUE(store::SaveConfig(Dir(), *cfg));
    std::ofstream(root_ / "project" / ".site-initialized") << "1";
  }

  Status Run() {
    out_.str("");
    container_.Clear();
    pauses_ = 0;
    return RunProvisioning(Deps(container_), DryRun::kNo, Options{});
  }

  ContainerRunner container_;
};

TEST_F(ContainerPatchesTest, FirstRunCopiesBackTheChangedFilesAndTheSecondRunNone) {
  Provisioned("production", /*auto_check_version=*/false);
  container_.files = {{kWizard, Golden("setup_wizard/crlf.js")},
                      {kHooks, Golden("hooks/hooks.py")},
                      {kDesk, Golden("desk/desk.js")}};

  ASSERT_TRUE(Run());
  EXPECT_EQ(container_.Lines(), Concat({kPreflight,
                                        {kExec + "cat " + kWizard},
                                        CopyBack(kWizard),
                                        {kExec + "cat " + kHooks},
                                        CopyBack(kHooks),
                                        {kExec + "cat " + kDesk},
                                        CopyBack(kDesk)}));
  // The same bytes as the host patches give (CRLF lines kept), and no staged file left behind.
  EXPECT_EQ(container_.files,
            (std::map<std::string, std::string>{{kWizard, Golden("setup_wizard/crlf.expected.js")},
                                                {kHooks, Golden("hooks/hooks.disabled.py")},
                                                {kDesk, Golden("desk/desk.disabled.js")}}));
  EXPECT_EQ(out_.str(), std::string(kWizardDone) + kHooksDone + kDeskDone);
  EXPECT_EQ(pauses_, 0);
  for (const Command& command : container_.Commands()) {
    if (!command.Line().starts_with(kExec)) continue;
    EXPECT_EQ(command.dir, Dir()) << command.Line();
    // Never as another user: the container's default user keeps owning the framework.
    EXPECT_EQ(std::find(command.args.begin(), command.args.end(), "--user"), command.args.end());
    if (command.args.size() > 4 && command.args[4] == "tee") {
      EXPECT_EQ(command.in, Stream::kCapture);
      EXPECT_EQ(command.out, Stream::kNull);  // tee's echo of the file is not wanted
    }
  }
  // Nothing was staged in the project: no apps folder appears on the host.
  EXPECT_FALSE(ProjectHas("apps"));

  ASSERT_TRUE(Run());
  EXPECT_EQ(container_.Lines(),
            Concat({kPreflight,
                    {kExec + "cat " + kWizard, kExec + "cat " + kHooks, kExec + "cat " + kDesk}}));
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(pauses_, 0);
}

TEST_F(ContainerPatchesTest, OnlyTheFilesThatChangeAreCopiedBack) {
  // Update checks wanted back: hooks.py is commented out, desk.js was never touched, and the
  // wizard holds none of the known forms.
  Provisioned("staging", /*auto_check_version=*/true);
  container_.files = {{kWizard, Golden("setup_wizard/untouched.js")},
                      {kHooks, Golden("hooks/hooks.disabled.py")},
                      {kDesk, Golden("desk/desk.js")}};
  ASSERT_TRUE(Run());
  EXPECT_EQ(container_.Lines(), Concat({kPreflight,
                                        {kExec + "cat " + kWizard, kExec + "cat " + kHooks},
                                        CopyBack(kHooks),
                                        {kExec + "cat " + kDesk}}));
  EXPECT_EQ(container_.files[kHooks], Golden("hooks/hooks.py"));
  EXPECT_EQ(out_.str(), "✓ Successfully restored background update checking task in hooks.py\n");
}

TEST_F(ContainerPatchesTest, EveryWizardFormGivesTheHostPatchBytes) {
  for (const char* name : {"inline", "multiline", "crlf"}) {
    SCOPED_TRACE(name);
    ContainerRunner runner;
    runner.files[kWizard] = Golden(std::string("setup_wizard/") + name + ".js");
    ContainerSources sources(runner, Dir());
    std::ostringstream out;
    ASSERT_TRUE(PatchSetupWizard(sources, out));
    EXPECT_EQ(runner.files[kWizard], Golden(std::string("setup_wizard/") + name + ".expected.js"));
    EXPECT_EQ(out.str(), kWizardDone);
  }
}

TEST_F(ContainerPatchesTest, MissingFilesAndFailuresBecomeWarnings) {
  struct Case {
    std::string name;
    bool auto_check_version;
    std::vector<std::string> missing;
    std::map<std::string, std::string> fails;
    std::string out;
    Lines after_start;  // the commands after the stack start
  };
  const std::vector<Case> cases = {
      {"no framework at all",
       false,
       {kWizard, kHooks, kDesk},
       {},
       "Warning: failed to patch setup_wizard.js: setup_wizard.js not found in the backend "
       "container\n"
       "Warning: failed to patch update notifications: frappe hooks.py not found in the backend "
       "container\n",
       {kExec + "cat " + kWizard, kExec + "cat " + kHooks}},
      {"enabling without hooks.py looks no further",
       true,
       {kHooks},
       {},
       "",
       {kExec + "cat " + kWizard, kExec + "cat " + kHooks}},
      {"no desk.js",
       false,
       {kDesk},
       {},
       kHooksDone,
       Concat({{kExec + "cat " + kWizard, kExec + "cat " + kHooks},
               CopyBack(kHooks),
               {kExec + "cat " + kDesk}})},
      {"backend not running",
       true,
       {},
       {{"cat", "service \"backend\" is not running\n"}},
       "Warning: failed to patch setup_wizard.js: failed to read setup_wizard.js: cat in the "
       "backend container: exit status 1: service \"backend\" is not running\n"
       "Warning: failed to restore update notifications: failed to read hooks.py: cat in the "
       "backend container: exit status 1: service \"backend\" is not running\n",
       {kExec + "cat " + kWizard, kExec + "cat " + kHooks}},
      {"rename refused",
       false,
       {},
       {{"mv", "mv: cannot move 'a' to 'b': Permission denied\n"}},
       "Warning: failed to patch update notifications: failed to write patched hooks.py: mv in "
       "the backend container: exit status 1: mv: cannot move 'a' to 'b': Permission denied\n",
       Concat({{kExec + "cat " + kWizard, kExec + "cat " + kHooks},
               CopyBack(kHooks),
               {kExec + "rm -f " + kHooks + ".orvik-new"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Provisioned("production", c.auto_check_version);
    // The wizard was patched before; hooks.py was not.
    container_.files = {{kWizard, Golden("setup_wizard/inline.expected.js")},
                        {kHooks, Golden("hooks/hooks.py")},
                        {kDesk, Golden("desk/desk.disabled.js")}};
    for (const std::string& path : c.missing) container_.files.erase(path);
    container_.fails = c.fails;
    ASSERT_TRUE(Run());  // a failed patch never stops the run
    EXPECT_EQ(out_.str(), c.out);
    EXPECT_EQ(container_.Lines(), Concat({kPreflight, c.after_start}));
    EXPECT_EQ(pauses_, 0);
    for (const auto& [path, bytes] : container_.files) {
      EXPECT_FALSE(path.ends_with(".orvik-new")) << path;
    }
  }
}

TEST_F(ContainerPatchesTest, DevelopmentLayoutPatchesTheHostFolderAndWaitsForIt) {
  Provisioned("Development", /*auto_check_version=*/false);
  // The host folder has nothing yet: both waiting patches look thirty times, then warn.
  ASSERT_TRUE(Run());
  EXPECT_EQ(container_.Lines(), kPreflight);
  EXPECT_EQ(pauses_, 2 * 29);
  EXPECT_EQ(out_.str(),
            "Warning: failed to patch setup_wizard.js: setup_wizard.js not found after 30 "
            "seconds\n"
            "Warning: failed to patch update notifications: frappe hooks.py not found after 30 "
            "seconds\n");

  auto place = [&](const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(fs::MkdirAll(fs::Dir(path), 0755));
    ASSERT_TRUE(fs::WriteFile(path, bytes, 0644));
  };
  place(SetupWizardPath(Dir()), Golden("setup_wizard/multiline.js"));
  place(FrameworkHooksPath(Dir()), Golden("hooks/hooks.py"));
  place(DeskScriptPath(Dir()), Golden("desk/desk.js"));
  ASSERT_TRUE(Run());
  EXPECT_EQ(container_.Lines(), kPreflight);  // nothing asked of the container
  EXPECT_EQ(pauses_, 0);
  EXPECT_EQ(out_.str(), std::string(kWizardDone) + kHooksDone + kDeskDone);
  EXPECT_EQ(*fs::ReadFile(SetupWizardPath(Dir())), Golden("setup_wizard/multiline.expected.js"));
  EXPECT_EQ(*fs::ReadFile(FrameworkHooksPath(Dir())), Golden("hooks/hooks.disabled.py"));
}

}  // namespace
}  // namespace orvik::provision::testing

#include "provision/patches.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/golden.h"
#include "support/temp_project.h"

namespace orvik::provision {
namespace {

namespace stdfs = std::filesystem;

std::string Golden(const std::string& name) { return support::ReadGolden("patches/" + name); }

std::string Read(const std::string& path) {
  auto text = fs::ReadFile(path);
  EXPECT_TRUE(text) << path;
  return text ? *text : "";
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Counts the pauses instead of sleeping.
struct PauseCounter {
  std::vector<std::chrono::seconds> pauses;
  std::function<void()> on_pause;
  Pause AsPause() {
    return [this](std::chrono::seconds d) {
      pauses.push_back(d);
      if (on_pause) on_pause();
    };
  }
};

class PatchesTest : public support::TempProject {
 protected:
  void Place(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(fs::MkdirAll(fs::Dir(path), 0755));
    ASSERT_TRUE(fs::WriteFile(path, bytes, 0644));
  }

  std::ostringstream out_;
  PauseCounter counter_;
};

TEST_F(PatchesTest, SetupWizardMatchesGoldenFilesAndSecondRunChangesNothing) {
  for (const char* name : {"inline", "multiline", "crlf"}) {
    SCOPED_TRACE(name);
    std::string path = SetupWizardPath(root_);
    Place(path, Golden(std::string("setup_wizard/") + name + ".js"));
    out_.str("");
    ASSERT_TRUE(PatchSetupWizardJS(root_, out_, counter_.AsPause()));
    EXPECT_EQ(Read(path), Golden(std::string("setup_wizard/") + name + ".expected.js"));
    EXPECT_EQ(out_.str(),
              "✓ Successfully patched setup_wizard.js to fix default language selection\n");

    ino_t inode = Stat(path).st_ino;
    out_.str("");
    ASSERT_TRUE(PatchSetupWizardJS(root_, out_, counter_.AsPause()));
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Stat(path).st_ino, inode);
  }
  EXPECT_TRUE(counter_.pauses.empty());
}

TEST_F(PatchesTest, SetupWizardWithoutFragmentsIsNotWritten) {
  std::string path = SetupWizardPath(root_);
  Place(path, Golden("setup_wizard/untouched.js"));
  struct stat before = Stat(path);
  ASSERT_TRUE(PatchSetupWizardJS(root_, out_, counter_.AsPause()));
  struct stat after = Stat(path);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Read(path), Golden("setup_wizard/untouched.js"));
}

TEST_F(PatchesTest, PatchedFileKeepsModeOwnerAndLink) {
  std::string real = fs::Join(root_, "checkout/setup_wizard.js");
  Place(real, Golden("setup_wizard/crlf.js"));
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // The container's user owns the mounted sources; a run as root must not take them over.
  bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown(real.c_str(), 1000, 1000), 0);
  }
  std::string path = SetupWizardPath(root_);
  ASSERT_TRUE(fs::MkdirAll(fs::Dir(path), 0755));
  ASSERT_EQ(::symlink(real.c_str(), path.c_str()), 0);

  ASSERT_TRUE(PatchSetupWizardJS(root_, out_, counter_.AsPause()));
  EXPECT_TRUE(stdfs::is_symlink(path));
  EXPECT_EQ(Read(real), Golden("setup_wizard/crlf.expected.js"));
  EXPECT_EQ(Stat(real).st_mode & 07777, 0640u);
  if (as_root) {
    EXPECT_EQ(Stat(real).st_uid, 1000u);
    EXPECT_EQ(Stat(real).st_gid, 1000u);
  }
}

TEST_F(PatchesTest, WaitingPatchesLookThirtyTimesThenFail) {
  struct Case {
    std::function<Status(const std::string&, std::ostream&, const Pause&)> patch;
    std::string message;
  };
  const Case cases[] = {
      {PatchSetupWizardJS, "setup_wizard.js not found after 30 seconds"},
      {PatchDisableUpdateCheck, "frappe hooks.py not found after 30 seconds"},
  };
  for (const Case& c : cases) {
    PauseCounter counter;
    auto status = c.patch(root_, out_, counter.AsPause());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Text(), c.message);
    // A pause after each miss but the last, a second each.
    EXPECT_EQ(counter.pauses, std::vector<std::chrono::seconds>(29, std::chrono::seconds(1)));
  }
  EXPECT_EQ(out_.str(), "");
}

TEST_F(PatchesTest, WaitEndsWhenTheFileAppears) {
  std::string path = FrameworkHooksPath(root_);
  counter_.on_pause = [&] {
    if (counter_.pauses.size() == 3) Place(path, Golden("hooks/hooks.py"));
  };
  ASSERT_TRUE(PatchDisableUpdateCheck(root_, out_, counter_.AsPause()));
  EXPECT_EQ(counter_.pauses.size(), 3u);
  EXPECT_EQ(Read(path), Golden("hooks/hooks.disabled.py"));
}

TEST_F(PatchesTest, ReadFailureIsReported) {
  ASSERT_TRUE(fs::MkdirAll(SetupWizardPath(root_), 0755));  // a folder where the file should be
  auto status = PatchSetupWizardJS(root_, out_, counter_.AsPause());
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Text().starts_with("failed to read setup_wizard.js: "))
      << status.error().Text();
}

TEST_F(PatchesTest, UpdateCheckDisableEnableRoundTrip) {
  std::string hooks = FrameworkHooksPath(root_);
  std::string desk = DeskScriptPath(root_);
  Place(hooks, Golden("hooks/hooks.py"));
  Place(desk, Golden("desk/desk.js"));

  ASSERT_TRUE(PatchDisableUpdateCheck(root_, out_, counter_.AsPause()));
  EXPECT_EQ(Read(hooks), Golden("hooks/hooks.disabled.py"));
  EXPECT_EQ(Read(desk), Golden("desk/desk.disabled.js"));
  EXPECT_EQ(out_.str(),
            "✓ Successfully patched hooks.py to disable background update checking task\n"
            "✓ Successfully patched desk.js to disable frontend update notifications popup\n");

  out_.str("");
  ASSERT_TRUE(PatchDisableUpdateCheck(root_, out_, counter_.AsPause()));
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(Read(hooks), Golden("hooks/hooks.disabled.py"));

  ASSERT_TRUE(PatchEnableUpdateCheck(root_, out_));
  EXPECT_EQ(Read(hooks), Golden("hooks/hooks.py"));
  EXPECT_EQ(Read(desk), Golden("desk/desk.js"));
  EXPECT_EQ(out_.str(),
            "✓ Successfully restored background update checking task in hooks.py\n"
            "✓ Successfully restored frontend update notifications in desk.js\n");

  out_.str("");
  ASSERT_TRUE(PatchEnableUpdateCheck(root_, out_));
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(counter_.pauses.empty());
}

TEST_F(PatchesTest, HooksHoldingBothFormsAreLeftByDisableAndActivatedByEnable) {
  std::string hooks = FrameworkHooksPath(root_);
  Place(hooks, Golden("hooks/hooks_both.py"));
  ASSERT_TRUE(PatchDisableUpdateCheck(root_, out_, counter_.AsPause()));
  EXPECT_EQ(Read(hooks), Golden("hooks/hooks_both.py"));
  EXPECT_EQ(out_.str(), "");  // no desk.js either: nothing else to do

  ASSERT_TRUE(PatchEnableUpdateCheck(root_, out_));
  EXPECT_EQ(Read(hooks), Golden("hooks/hooks_both.enabled.py"));
}

TEST_F(PatchesTest, DeskScriptAlreadyCommentedIsLeftByDisable) {
  Place(FrameworkHooksPath(root_), Golden("hooks/hooks.py"));
  Place(DeskScriptPath(root_), Golden("desk/desk.disabled.js"));
  ASSERT_TRUE(PatchDisableUpdateCheck(root_, out_, counter_.AsPause()));
  EXPECT_EQ(out_.str(),
            "✓ Successfully patched hooks.py to disable background update checking task\n");
  EXPECT_EQ(Read(DeskScriptPath(root_)), Golden("desk/desk.disabled.js"));
}

TEST_F(PatchesTest, EnableWithoutHooksReturnsAtOnceAndLeavesDeskAlone) {
  Place(DeskScriptPath(root_), Golden("desk/desk.disabled.js"));
  ASSERT_TRUE(PatchEnableUpdateCheck(root_, out_));
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(Read(DeskScriptPath(root_)), Golden("desk/desk.disabled.js"));
}

}  // namespace
}  // namespace orvik::provision

/*
 * Runs translation import and export through a fake command runner and checks the docker lines
 * they issue. The fixture sets up a real project folder with a configuration and a CSV, and hooks
 * the runner so that the copy of the helper script into the container also records that script's
 * content, mode and host path. Tests call ImportLang, ExportLang or EnsurePythonScriptInContainer,
 * then compare the recorded lines with those captures. Cleanup is checked on both sides: the last
 * docker line and the temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "compose/embedded.h"
#include "platform/fs.h"
#include "site/lang.h"
#include "support/fake_deps.h"
#include "support/temp_project.h"

namespace orvik::site {
namespace {

namespace stdfs = std::filesystem;
using fakes::FakeRunner;
using Lines = std::vector<std::string>;

constexpr const char* kScriptIn = "docker compose cp ";
constexpr const char* kRemoveScript = "docker compose exec -T backend rm manage_lang.py";

// A project with a configuration and an input CSV; TMPDIR is a folder of the test so that the
// host copy of the script can be watched; no bench on PATH.
class LangTest : public support::TempProject {
 protected:
  void SetUp() override {
    env_.Set("PATH", MakeDir("bin"));
    env_.Set("TMPDIR", MakeDir("tmp"));
    Write("acme/orvik-config.txt", "company=Acme\n", 0600);
    Write("in.csv", "Source,Translation,App\r\n", 0600);
    // The host copy as docker is given it.
    runner_.RespondIf(
        [](const Command& c) {
          // The args leave out docker itself: compose, cp, source and target make four. Testing
          // the source's file name keeps the CSV copies out, which use the same cp command.
          return c.args.size() == 4 && c.args[1] == "cp" && c.args[2].ends_with("/manage_lang.py");
        },
        FakeRunner::Effect([this](const Command& c) {
          // Read while the command runs, because the host copy is gone once the call returns. A
          // failed read stores a word that makes the later comparison fail.
          script_ = fs::ReadFile(c.args[2]).value_or("unreadable");
          // Zeroed, so that a failed stat leaves mode 0 and the 0644 check fails.
          struct stat info {};
          ::stat(c.args[2].c_str(), &info);
          // Drops the file type bits: 0100644 of a regular file becomes 0644.
          script_mode_ = info.st_mode & 07777;
          host_copy_ = c.args[2];
        }));
  }
  bool TempFolderEmpty() const { return stdfs::is_empty(root_ + "/tmp"); }

  const std::string project_ = Path("acme");
  // Stays above runner_ and out_, which bind to its members; members are initialised in
  // declaration order.
  fakes::FakeDeps fake_;
  FakeRunner& runner_ = fake_.runner;
  std::ostringstream& out_ = fake_.console.Out();
  std::string script_, host_copy_;
  unsigned script_mode_ = 0;
};

TEST_F(LangTest, TheScriptGoesInByteForByteAndComesOutOnSuccess) {
  ASSERT_TRUE(ImportLang(fake_.Deps(project_), "vi", root_ + "/in.csv"));
  EXPECT_EQ(script_, compose::embedded::ManageLangScript());
  EXPECT_EQ(script_mode_, 0644u);
  EXPECT_EQ(fs::Base(host_copy_), "manage_lang.py");
  EXPECT_TRUE(host_copy_.starts_with(root_ + "/tmp/orvik-lang-")) << host_copy_;
  EXPECT_TRUE(TempFolderEmpty());
  Lines lines = runner_.Lines();
  // The script copy comes first and its removal last; the five lines between are only counted
  // here.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], kScriptIn + host_copy_ + " backend:/home/frappe/frappe-bench/manage_lang.py");
  EXPECT_EQ(lines[6], kRemoveScript);
  for (const auto& c : runner_.Commands()) EXPECT_EQ(c.dir, project_);
}

// Every failing step after the script went in: its message, and the script removed on both sides.
TEST_F(LangTest, EveryFailureAfterTheScriptWentInCleansUp) {
  struct Case {
    bool import;
    std::string step;  // a prefix of the failing command's line
    std::string error;
  } cases[] = {
      {false, "docker compose exec -T backend env/bin/python manage_lang.py export",
       "failed to run export script in container: exit status 1"},
      {false, "docker compose cp backend:/home/frappe/frappe-bench/temp_export.csv",
       "failed to copy exported file to host: exit status 1"},
      {true, "docker compose cp " + root_ + "/in.csv",
       "failed to copy translation file to container: exit status 1"},
      {true, "docker compose exec -T backend env/bin/python manage_lang.py import",
       "failed to run import script in container: exit status 1"},
      {true, "docker compose exec -T backend bench compile-po-to-mo",
       "failed to compile PO to MO: exit status 1"},
      {true, "docker compose exec -T backend bench --site frontend clear-cache",
       "failed to clear cache: exit status 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    runner_.Clear();
    runner_.Respond(c.step, FakeRunner::Exit(1), 1);
    Status st = c.import ? ImportLang(fake_.Deps(project_), "vi", root_ + "/in.csv")
                         : ExportLang(fake_.Deps(project_), "vi", root_ + "/out.csv");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), c.error);
    Lines lines = runner_.Lines();
    // size() is unsigned, so with fewer than two lines the index below would wrap.
    ASSERT_GE(lines.size(), 2u);
    // The failing step is next to last and the removal last, so nothing else ran after the
    // failure. When the copy of in.csv fails, for example, neither the import nor the compile step
    // may appear.
    EXPECT_TRUE(lines[lines.size() - 2].starts_with(c.step)) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), kRemoveScript);
    EXPECT_TRUE(TempFolderEmpty());
  }
}

TEST_F(LangTest, AScriptThatCannotGoInLeavesNothingBehind) {
  runner_.Clear();
  // A separate runner, so that the fixture's hook cannot answer the copy in place of the failure.
  FakeRunner failing;
  failing.Respond("docker compose cp", FakeRunner::Exit(1));
  auto copy = EnsurePythonScriptInContainer(project_, failing);
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().Text(),
            "failed to copy manage_lang.py helper script to container: exit status 1");
  // Just the failed copy: no removal in the container follows, as the script never got there.
  EXPECT_EQ(failing.Lines().size(), 1u);
  EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(LangTest, RequestChecksRunBeforeDocker) {
  EXPECT_EQ(ExportLang(fake_.Deps(project_), " \t", "x.csv").error().Text(),
            "invalid language code");
  EXPECT_EQ(ImportLang(fake_.Deps(project_), "vi", root_ + "/none.csv").error().Text(),
            "file " + root_ + "/none.csv does not exist");
  // in.csv exists, so the file check passes and the configuration check is the one that answers.
  ASSERT_TRUE(fs::Remove(project_ + "/orvik-config.txt"));
  EXPECT_EQ(ImportLang(fake_.Deps(project_), "vi", root_ + "/in.csv").error().Text(),
            "no configuration found: file does not exist");
  EXPECT_TRUE(runner_.Lines().empty());
  // Simulation mode asks for neither the file nor a configuration.
  fake_.modes.simulation = true;
  ASSERT_TRUE(ImportLang(fake_.Deps(project_), "vi", root_ + "/none.csv"));
  EXPECT_NE(out_.str().find("Clearing cache for site localhost...\n"), std::string::npos);
}

}  // namespace
}  // namespace orvik::site

/*
 * Runs whole upgrades against a local HTTP server and a temporary folder, then checks the
 * messages, the requests and the bytes of the executable. A test writes the version list and
 * releases under srv, starts the server and calls Run, which fetches the list, picks a release,
 * downloads it and puts it in place of bin/orvik. ExpectInstalled and ExpectUntouched check the
 * two outcomes and also require that bin holds nothing else. Serve must come before Opts, because
 * Opts takes the server's address from it.
 */
#include "upgrade/upgrade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/http_server.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "support/fake_console.h"
#include "support/fake_runner.h"
#include "support/scoped_env.h"
#include "support/temp_project.h"

namespace orvik::upgrade {
namespace {

using orvik::testing::LocalHttpServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(CompareVersionsTest, FirstThreeNumbersDecide) {
  struct Case {
    std::string a, b;
    int want;
  };
  // Each part is read as a whole number or counts as 0, and only three parts are compared. So
  // 1.3.1-rc1 becomes 1, 3, 0 and equals 1.3.0, and v1.3.1 becomes 0, 3, 1. Comparing as numbers
  // puts 1.10.0 after 1.3.1, which text order would not.
  const std::vector<Case> cases = {
      {"1.3.1", "1.3.1", 0},
      {"1.3.1", "1.3.1.9", 0},  // fourth part never looked at
      {"1.3.1", "1.10.0", -1},
      {"1.3.1", "1.3", 1},  // missing part counts as 0
      {"1.3", "1.3.0", 0},
      {"2", "1.9.9", 1},
      {"1.2.0", "1.3.1", -1},
      {"1.x.0", "1.0.0", 0},  // not a number counts as 0
      {"v1.3.1", "0.3.1", 0},
      {"1..2", "1.0.2", 0},
      {"1.-1.0", "1.0.0", -1},
      {"1.+2", "1.2", 0},  // signed numbers are numbers
      {"", "0.0.0", 0},
      {"1.3.1-rc1", "1.3.0", 0},          // "1-rc1" is no number: 0
      {"99999999999999999999", "1", -1},  // out of range counts as 0
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(ExpandShortFormTest, OnlyTheTwoKnownForms) {
  EXPECT_EQ(ExpandShortForm("1.1"), "1.1.0");
  EXPECT_EQ(ExpandShortForm("1.2"), "1.2.0");
  EXPECT_EQ(ExpandShortForm("1.3"), "1.3");
  EXPECT_EQ(ExpandShortForm("1.1.0"), "1.1.0");
  // A prefix match on 1.1 would wrongly catch this one.
  EXPECT_EQ(ExpandShortForm("1.10"), "1.10");
}

TEST(AssetNameTest, NamesThisBuildsSystemAndProcessor) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(AssetName(), "orvik-linux-amd64");
#elif defined(__linux__) && defined(__aarch64__)
  EXPECT_EQ(AssetName(), "orvik-linux-arm64");
#endif
  EXPECT_THAT(AssetName(), StartsWith("orvik-"));
}

// Sets an environment variable for one test and restores it afterwards.
using fakes::ScopedEnv;

// Gives each test a root_ with srv, the folder the server publishes, and bin, which holds the
// executable to replace. The helpers that use ASSERT return void because the macro returns from
// the function it is in; a failure there ends the helper, not the calling test.
class UpgradeTest : public support::TempProject {
 protected:
  void SetUp() override {
    MakeDir("srv");
    MakeDir("bin");
    exe_ = root_ + "/bin/orvik";
    // The installed executable starts as a copy of a real program, whose bytes are kept so that a
    // later change can be seen.
    auto original = fs::ReadFile("/usr/bin/true");
    ASSERT_TRUE(original);
    original_ = *original;
    ASSERT_TRUE(fs::WriteFile(exe_, original_, 0755));
  }

  // May be called again while the server runs: BadVersionLists swaps the list between requests.
  void List(const std::string& json) {
    ASSERT_TRUE(fs::WriteFile(root_ + "/srv/versions.json", json, 0644));
  }
  // A release that runs here: a program of this system with a marker appended (what follows an
  // executable's contents does not change what it does), so each release is told apart.
  static std::string Release(const std::string& marker, const char* program = "/usr/bin/true") {
    auto body = fs::ReadFile(program);
    return (body ? *body : std::string()) + marker;
  }
  // Writes the release under the asset name for this build, which is the name the upgrade asks
  // for, and puts no SHA256SUMS beside it.
  void Publish(const std::string& version, const std::string& content) {
    std::string dir = root_ + "/srv/dist/" + version;
    ASSERT_TRUE(fs::MkdirAll(dir, 0755));
    ASSERT_TRUE(fs::WriteFile(dir + "/" + AssetName(), content, 0644));
  }
  void Serve(std::vector<std::string> args = {}) {
    args.insert(args.begin(),
                {"--root", root_ + "/srv", "--log", root_ + "/requests.log", "--lifetime", "60"});
    server_ = std::make_unique<LocalHttpServer>(args);
    ASSERT_TRUE(server_->ok()) << server_->error();
  }
  Options Opts() const {
    Options o;
    // Empty when no server was started, as in the tests that set an address of their own.
    o.server_base = server_ ? server_->Url("") : "";
    o.executable_path = exe_;
    // The lists in the tests are built around this version: 2.0.0 is an upgrade and 1.2.0 is not.
    o.current_version = "1.3.1";
    o.transfer.connect_timeout_ms = 5000;
    o.transfer.stall_seconds = 5;
    return o;
  }
  Status Run(const std::optional<std::string>& version, const Options& options) {
    // Clears the output of earlier runs, so a test can check each run's text on its own. Errors()
    // is not cleared here.
    out_.str("");
    return RunUpgrade(Deps(), version, options);
  }
  Status Run(const std::optional<std::string>& version) { return Run(version, Opts()); }
  // The real network client and clock: the transfers go to the local server, and the time limit
  // is measured on the real clock.
  routing::Deps Deps() {
    // Built anew for each call, so a change to modes_ counts from the next Run on.
    return routing::Deps{.project_dir = root_,
                         .runner = runner_,
                         .console = console_,
                         .http = http::NetworkClient(),
                         .clock = SystemClock(),
                         .modes = modes_};
  }

  std::string Requests() const {
    auto log = fs::ReadFile(root_ + "/requests.log");
    return log ? *log : "";
  }
  std::vector<std::string> BinFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/bin")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  void ExpectUntouched() const {
    auto now = fs::ReadFile(exe_);
    ASSERT_TRUE(now);
    // Compared inside EXPECT_TRUE, so a failure prints this short note and not the whole binary.
    EXPECT_TRUE(*now == original_) << "the executable changed";
    EXPECT_THAT(BinFolder(), ElementsAre("orvik"));
  }
  void ExpectInstalled(const std::string& content) const {
    auto now = fs::ReadFile(exe_);
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, content);
    struct stat st {};
    ASSERT_EQ(::stat(exe_.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. The mode must be 0755 whatever
    // it was before; NewestReleaseReplacesTheExecutable starts from 0700.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_THAT(BinFolder(), ElementsAre("orvik"));  // no backup, no temporary file left
  }
  std::string Downloading(const std::string& version) const {
    return "Downloading upgrade to version " + version + " (" + AssetName() + ")...\n";
  }

  std::string exe_;
  std::string original_;
  std::unique_ptr<LocalHttpServer> server_;
  fakes::FakeRunner runner_;
  fakes::FakeConsole console_;
  // Refers into console_, so it must be declared after it: members are initialised in order of
  // declaration.
  std::ostringstream& out_ = console_.Out();
  routing::RunModes modes_;
};

TEST_F(UpgradeTest, NewestReleaseReplacesTheExecutable) {
  List(R"(["2.0.0", "1.4.0", "1.3.1"])");
  Publish("2.0.0", Release("release 2.0.0"));
  // A leftover backup must neither block the upgrade nor stay behind, since ExpectInstalled wants
  // bin to hold orvik alone.
  ASSERT_TRUE(fs::WriteFile(exe_ + ".old", "left by an earlier upgrade", 0755));
  ASSERT_TRUE(::chmod(exe_.c_str(), 0700) == 0);
  Serve();
  auto st = Run(std::nullopt);
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_EQ(out_.str(), Downloading("2.0.0") +
                            "Applying update...\n"
                            "Successfully upgraded orvik CLI to version 2.0.0!\n");
  ExpectInstalled(Release("release 2.0.0"));
  // The release publishes no checksums (404): installed all the same, with a warning.
  EXPECT_EQ(Requests(), "GET /versions.json\nGET /dist/2.0.0/SHA256SUMS\nGET /dist/2.0.0/" +
                            AssetName() + "\n");
  EXPECT_EQ(console_.Errors(),
            "Warning: release 2.0.0 publishes no checksums; the download could not be verified\n");
}

TEST_F(UpgradeTest, NamedAndShortFormReleases) {
  List(R"(["2.0.0", "1.4.0", "1.3.1", "1.2.0"])");
  Publish("1.4.0", Release("release 1.4.0"));
  Publish("1.2.0", Release("release 1.2.0"));
  Serve();
  // Blanks and tabs around the argument are cut off before the list is searched.
  auto named = Run("  1.4.0\t");
  ASSERT_TRUE(named) << named.error().Text();
  EXPECT_THAT(out_.str(), HasSubstr("Successfully upgraded orvik CLI to version 1.4.0!\n"));
  ExpectInstalled(Release("release 1.4.0"));

  Options older = Opts();
  // With 1.3.1 as the running version, 1.2.0 would count as older and nothing would be installed.
  older.current_version = "1.0.0";
  auto short_form = Run("1.2", older);
  ASSERT_TRUE(short_form) << short_form.error().Text();
  EXPECT_THAT(out_.str(), StartsWith(Downloading("1.2.0")));
  ExpectInstalled(Release("release 1.2.0"));
}

TEST_F(UpgradeTest, NothingToInstallPrintsTheOutcomeAndDownloadsNothing) {
  List(R"(["2.0.0", "1.3.1.9", "1.3.1", "1.3.0", "1.2.0", "1.1.0"])");
  Serve();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"9.9.9", "k tìm thấy phiên bản\n"},
      {"1.3", "k tìm thấy phiên bản\n"},  // only 1.1 and 1.2 are expanded
      {"   ", "k tìm thấy phiên bản\n"},
      {"1.2", "đã là bản mới nhất\n"},
      {"1.1", "đã là bản mới nhất\n"},
      {"1.3.0", "đã là bản mới nhất\n"},
      {"1.3.1", "CLI đã ở phiên bản 1.3.1.\n"},
      {"1.3.1.9", "CLI đã ở phiên bản 1.3.1.9.\n"},
  };
  for (const auto& [arg, want] : cases) {
    auto st = Run(arg);
    ASSERT_TRUE(st) << arg << ": " << st.error().Text();
    EXPECT_EQ(out_.str(), want) << arg;
  }
  EXPECT_THAT(Requests(), Not(HasSubstr("/dist/")));
  ExpectUntouched();
}

TEST_F(UpgradeTest, RunningTheNewestRelease) {
  List(R"(["1.3.1", "1.2.0"])");
  Serve();
  ASSERT_TRUE(Run(std::nullopt));
  EXPECT_EQ(out_.str(), "đã là bản mới nhất\n");
  // Naming the running version gives the newest-version text here, because the list has nothing
  // newer; with 2.0.0 in the list the same argument gets the other text.
  ASSERT_TRUE(Run("1.3.1"));
  EXPECT_EQ(out_.str(), "đã là bản mới nhất\n");
  ExpectUntouched();
}

TEST_F(UpgradeTest, BadVersionLists) {
  // null counts as an empty list, while one number among the texts rejects the whole list.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[]", "no versions found on the update server"},
      {"null", "no versions found on the update server"},
      {R"({"latest": "2.0.0"})",
       "failed to fetch available versions: versions list is not a JSON array of texts"},
      {R"(["2.0.0", 2])",
       "failed to fetch available versions: versions list is not a JSON array of texts"},
      {"<html>", "failed to fetch available versions: [json.exception.parse_error.101]"},
  };
  Serve();
  for (const auto& [body, want] : cases) {
    List(body);
    auto st = Run(std::nullopt);
    ASSERT_FALSE(st) << body;
    // Only the start is compared, since the JSON parser's own text goes on after its code.
    EXPECT_THAT(st.error().Text(), StartsWith(want)) << body;
    EXPECT_EQ(out_.str(), "");
  }
  ExpectUntouched();
}

TEST_F(UpgradeTest, ListAnsweredWithBadStatus) {
  List(R"(["2.0.0"])");
  Serve({"--status", "/versions.json=500"});
  auto st = Run(std::nullopt);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "failed to fetch available versions: status 500 Internal Server Error");
  ExpectUntouched();
}

TEST_F(UpgradeTest, FailedDownloadsLeaveTheExecutableAlone) {
  List(R"(["2.2.0", "2.1.0", "2.0.0", "1.9.0"])");
  Publish("2.2.0", std::string(300000, 'n'));  // cut in the middle
  Publish("2.1.0", "");                        // empty
  Publish("2.0.0", "release 2.0.0");           // answered with 404
  // 1.9.0 is not published at all.
  Serve({"--cut", "/dist/2.2.0/*", "--status", "/dist/2.0.0/*=404:-"});
  struct Case {
    std::string version, error;
  };
  // All four are listed and newer than 1.3.1, so each run gets as far as the download.
  const std::vector<Case> cases = {
      {"2.2.0", "Transferred a partial file"},
      {"2.1.0", "failed to download binary: empty download"},
      {"2.0.0", "failed to download binary: status 404 Not Found"},
      {"1.9.0", "failed to download binary: status 404 Not Found"},
  };
  for (const auto& c : cases) {
    auto st = Run(c.version);
    ASSERT_FALSE(st) << c.version;
    EXPECT_THAT(st.error().Text(), HasSubstr(c.error)) << c.version;
    EXPECT_THAT(st.error().Text(), StartsWith("failed to download binary: ")) << c.version;
    EXPECT_EQ(out_.str(), Downloading(c.version)) << c.version;
    ExpectUntouched();
  }
}

// What a server answers with 200 replaces the executable only when it is a program of this
// build's own format and processor, and one that runs; otherwise the executable stays as it was.
TEST_F(UpgradeTest, OnlyARunningReleaseOfThisSystemIsKept) {
  // Each altered copy changes one header field of a working program, so a refusal points to the
  // check for that field. The machine, class and byte order bytes are changed relative to their
  // own values, so they differ from this build's whatever those are.
  std::string other_machine = Release("other");
  other_machine[18] = static_cast<char>(other_machine[18] ^ 0x40);  // e_machine
  std::string other_class = Release("class");
  other_class[4] = static_cast<char>(other_class[4] == 2 ? 1 : 2);  // EI_CLASS
  std::string other_order = Release("order");
  other_order[5] = static_cast<char>(other_order[5] == 1 ? 2 : 1);  // EI_DATA
  std::string object = Release("object");
  object[16] = 1;  // ET_REL: no program
  object[17] = 0;
  List(R"(["2.6.0", "2.5.0", "2.4.0", "2.3.0", "2.2.0", "2.1.0", "2.0.0"])");
  Publish("2.6.0", "<!DOCTYPE html><html><body>Service unavailable</body></html>\n");
  Publish("2.5.0", other_machine);
  Publish("2.4.0", other_class);
  Publish("2.3.0", other_order);
  Publish("2.2.0", object);
  // Its header is right, so it gets past the download checks and fails only when it is run; its
  // error therefore speaks of replacing.
  Publish("2.1.0", Release("fails", "/usr/bin/false"));  // a program whose --version fails
  // The literal is split because E is a hex digit and would be read as part of the escape. These
  // four bytes start like an ELF file but hold no full header, and they get the same error as the
  // HTML page.
  Publish("2.0.0", std::string("\x7f"
                               "ELF"));  // shorter than a header
  Serve();
  struct Case {
    std::string version, error;
  };
  const std::vector<Case> cases = {
      {"2.6.0", "failed to download binary: not an executable for this system: no ELF header"},
      {"2.5.0", "failed to download binary: not an executable for this system: another processor"},
      {"2.4.0", "failed to download binary: not an executable for this system: another word size"},
      {"2.3.0", "failed to download binary: not an executable for this system: another byte order"},
      {"2.2.0", "failed to download binary: not an executable for this system: not a program"},
      {"2.1.0", "failed to replace executable: new executable does not run: exit status 1"},
      {"2.0.0", "failed to download binary: not an executable for this system: no ELF header"},
  };
  for (const auto& c : cases) {
    auto st = Run(c.version);
    ASSERT_FALSE(st) << c.version;
    EXPECT_EQ(st.error().Text(), c.error) << c.version;
    ExpectUntouched();
  }
}

TEST_F(UpgradeTest, EndlessAndTricklingDownloadsEnd) {
  List(R"(["2.1.0", "2.0.0"])");
  Publish("2.1.0", Release("release 2.1.0"));
  Publish("2.0.0", Release("release 2.0.0"));
  // Two bytes a second pass the stall guard; only the overall time limit ends the transfer.
  Serve({"--trickle", "/dist/2.1.0/*=0.5", "--endless", "/dist/2.0.0/orvik-*"});
  Options options = Opts();
  // The message below reports this as 2 seconds: it gives whole seconds, with the half rounded up.
  options.transfer.timeout_ms = 1500;
  auto st = Run("2.1.0", options);
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(),
              StartsWith("failed to download binary: time limit of 2 seconds reached: Get \""));
  ExpectUntouched();

  // An endless body ends at the size limit, long before the disk is full.
  options.transfer.timeout_ms = 120000;
  st = Run("2.0.0", options);
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(), StartsWith("failed to download binary: Get \""));
  // The limit is 256 * 1024 * 1024 = 268435456 bytes. The time limit was raised to 120 seconds so
  // that the size limit is reached first.
  EXPECT_THAT(st.error().Text(), HasSubstr("response body exceeds 268435456 bytes"));
  ExpectUntouched();
}

TEST_F(UpgradeTest, StalledDownloadEnds) {
  List(R"(["2.0.0"])");
  Publish("2.0.0", std::string(100000, 's'));
  Serve({"--stall", "/dist/*"});
  Options options = Opts();
  options.transfer.stall_seconds = 1;
  auto st = Run(std::nullopt, options);
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(), StartsWith("failed to download binary: Get \""));
  EXPECT_THAT(st.error().Text(), HasSubstr("Operation too slow"));
  ExpectUntouched();
}

TEST_F(UpgradeTest, PlainHttpOnlyForLoopback) {
  Options options = Opts();
  // Names under invalid are reserved and never resolve, yet the error speaks of the scheme and not
  // of a failed lookup: the address is refused before it is used.
  options.server_base = "http://updates.example.invalid/orvik";
  auto st = Run(std::nullopt, options);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "failed to fetch available versions: refusing insecure URL "
            "\"http://updates.example.invalid/orvik/versions.json\": only https is allowed (plain "
            "http only for 127.0.0.1, ::1 or localhost)");
  ExpectUntouched();
}

TEST_F(UpgradeTest, TargetPathProblems) {
  List(R"(["2.0.0"])");
  Publish("2.0.0", Release("release 2.0.0"));
  Serve();
  Options missing = Opts();
  missing.executable_path = root_ + "/bin/absent";
  auto st = Run(std::nullopt, missing);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "failed to replace executable: failed to find current executable "
            "path: realpath " +
                root_ + "/bin/absent: file does not exist");
  // The target path is resolved only after the download is announced, so a missing target still
  // gives this line but no applying line.
  EXPECT_EQ(out_.str(), Downloading("2.0.0"));

  // Through a link the real file is replaced and the link stays a link.
  std::string link = root_ + "/orvik-link";
  std::filesystem::create_symlink(exe_, link);
  Options linked = Opts();
  linked.executable_path = link;
  ASSERT_TRUE(Run(std::nullopt, linked));
  ExpectInstalled(Release("release 2.0.0"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(UpgradeTest, SimulationUsesTheMockListAndContent) {
  Options options = Opts();
  modes_.simulation = true;
  options.server_base = "http://updates.example.invalid";  // any network use would fail
  {
    // A null value unsets the variable, so the built-in list is used; its newest, 1.2.0, is below
    // the running 1.3.1.
    ScopedEnv unset("MOCK_UPGRADE_VERSIONS", nullptr);
    auto versions = FetchVersions(Deps(), options);
    ASSERT_TRUE(versions);
    EXPECT_THAT(*versions, ElementsAre("1.2.0", "1.1.0", "1.0.2", "1.0.1"));
    ASSERT_TRUE(Run(std::nullopt, options));
    EXPECT_EQ(out_.str(), "đã là bản mới nhất\n");
    ExpectUntouched();
  }
  {
    // The text is split at each comma and nothing is dropped: the leading blank, the empty piece
    // and the repeated version all stay in the list.
    ScopedEnv listed("MOCK_UPGRADE_VERSIONS", "1.3.1, 2.0.0,,2.0.0");
    auto versions = FetchVersions(Deps(), options);
    ASSERT_TRUE(versions);
    EXPECT_THAT(*versions, ElementsAre("1.3.1", " 2.0.0", "", "2.0.0"));  // no trimming
  }
  {
    ScopedEnv listed("MOCK_UPGRADE_VERSIONS", "2.0.0,1.3.1");
    ASSERT_TRUE(Run(std::nullopt, options));
    EXPECT_EQ(out_.str(), Downloading("2.0.0") +
                              "Applying update...\n"
                              "Successfully upgraded orvik CLI to version 2.0.0!\n");
    // This content has no ELF header and is installed all the same, so the program checks do not
    // apply in simulation.
    ExpectInstalled("mock binary content");
  }
}

}  // namespace
}  // namespace orvik::upgrade

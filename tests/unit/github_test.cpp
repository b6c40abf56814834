// github login: the token check through project repositories or the REST API, and the store.
#include "apps/github.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/http_server.h"
#include "apps/token.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/http.h"
#include "provision_test_support.h"
#include "support/fake_console.h"
#include "support/fake_deps.h"

namespace orvik::apps {
namespace {

using fakes::FakeRunner;
using orvik::testing::LocalHttpServer;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kToken = "ghp_S3cretToken";

class GitHubTest : public provision::testing::ProjectFixture {
 protected:
  // The shared options go in front of the caller's, so each test adds only what is special about
  // its server.
  std::unique_ptr<LocalHttpServer> Serve(std::vector<std::string> args) {
    args.insert(args.begin(), {"--lifetime", "60", "--token", kToken});
    auto server = std::make_unique<LocalHttpServer>(args);
    // ASSERT_TRUE needs a function returning void, so a failed start is only recorded here and the
    // test runs on.
    EXPECT_TRUE(server->ok()) << server->error();
    return server;
  }
  // The host stays github.com even when the API base is a local server: the host and the address
  // asked for the API check are set apart.
  GitHubCheck Check(const std::string& api_base) {
    return GitHubCheck{.host = "github.com", .api_base = api_base};
  }
  // The project's dependencies with `runner`; the API check talks to the local test server.
  routing::Deps DepsWith(ProcessRunner& runner) {
    return routing::Deps{.project_dir = Dir(),
                         .runner = runner,
                         .console = console_,
                         .http = http::NetworkClient(),
                         .clock = SystemClock(),
                         .modes = {}};
  }
  std::string TokenFile() const { return (root_ / "home" / kTokenFileName).string(); }
  FakeRunner runner_;
  fakes::FakeConsole console_;
};

TEST_F(GitHubTest, LoginThroughTheAPI) {
  auto server = Serve({});
  ASSERT_TRUE(GitHubLogin(DepsWith(runner_), kToken, Check(server->Url())));
  EXPECT_EQ(console_.Output(),
            "Verifying GitHub token and repository access...\n"
            "✓ GitHub token verified and saved successfully!\n");
  // No repositories are configured here, so the API alone decides and git is not run.
  EXPECT_TRUE(runner_.Lines().empty());
  struct stat st {};
  ASSERT_EQ(::stat(TokenFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  auto stored = fs::ReadFile(TokenFile());
  ASSERT_TRUE(stored);
  // The file has two characters for each token byte, 15 giving 30, with no line end added. The
  // checks after it show that the plain token is not in there, yet loading gives it back.
  EXPECT_EQ(stored->size(), 2 * std::string(kToken).size());
  EXPECT_EQ(stored->find(kToken), std::string::npos);
  EXPECT_EQ(LoadDecryptedToken(), kToken);
}

// Only the status counts: a 200 whose body never ends must not turn into a time-limit failure.
TEST_F(GitHubTest, AnAcceptingAnswerIsEnoughWhateverItsBody) {
  auto server = Serve({"--endless", "/user"});
  GitHubCheck check = Check(server->Url());
  // A client that waits for the end of the body would fail after two seconds instead of holding up
  // the test run.
  check.timeout_ms = 2000;
  auto status = VerifyGitHubToken(DepsWith(runner_), kToken, check);
  EXPECT_TRUE(status) << status.error().Text();
}

TEST_F(GitHubTest, RefusedTokenIsNotStored) {
  auto server = Serve({});
  auto status = GitHubLogin(DepsWith(runner_), "ghp_wrong", Check(server->Url()));
  ASSERT_FALSE(status);
  // The first words, up to the colon, come from GitHubLogin; VerifyGitHubToken called directly
  // gives the text from "GitHub API returned" on.
  EXPECT_EQ(status.error().Text(),
            "invalid token or insufficient permissions: GitHub API returned status 401 "
            "Unauthorized (token is invalid or expired)");
  // Login saves only after the check has passed, so a refused token leaves no file behind.
  EXPECT_FALSE(fs::Exists(TokenFile()));
  EXPECT_THAT(console_.Output(), Not(HasSubstr("ghp_wrong")));
}

TEST_F(GitHubTest, APIFailures) {
  // The delay has to outlast the 300 ms limit that the loop sets for this case.
  auto slow = Serve({"--delay", "/user=3"});
  // The server sends 500 without a reason, so "Internal Server Error" in the expected text has to
  // be derived from the code.
  auto odd = Serve({"--status", "/user=500:-"});
  struct Case {
    std::string name;
    std::string token;
    GitHubCheck check;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"unreachable", kToken, Check("http://127.0.0.1:1"),
       "failed to connect to GitHub API: Get \"http://127.0.0.1:1/user\": "},
      {"time limit", kToken, Check(slow->Url()), "failed to connect to GitHub API: "},
      {"status text without reason", kToken, Check(odd->Url()),
       "GitHub API returned status 500 Internal Server Error (token is invalid or expired)"},
      {"insecure base", kToken, Check("http://api.example.com"),
       "failed to create request: refusing insecure URL"},
      {"line end in token", "ghp_a\r\nX-Evil: 1", Check(odd->Url()),
       "failed to create request: invalid header field value for \"Authorization\""},
  };
  // Taken by value because the list is const and one case gets its own time limit.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == "time limit") c.check.timeout_ms = 300;
    auto status = VerifyGitHubToken(DepsWith(runner_), c.token, c.check);
    ASSERT_FALSE(status);
    EXPECT_THAT(status.error().Text(), StartsWith(c.error_start));
    EXPECT_THAT(status.error().Text(), Not(HasSubstr(kToken)));
  }
}

TEST_F(GitHubTest, ProjectRepositoriesAreCheckedInsteadOfTheAPI) {
  // Of the five entries three are checked: a gets ".git" added, b is turned from its ssh form into
  // an https address, and e is kept as written. The gitlab entry c and d, which has no address,
  // are skipped.
  std::ofstream(root_ / "project" / "orvik-config.txt")
      << "company=Acme\nport=8080\n"
         "apps=a:https://github.com/acme/a, b:git@github.com:acme/b.git, "
         "c:https://gitlab.com/x/c, d, e:http://github.com/acme/e\n";
  // The token goes to git in its environment, never on the command line.
  const std::string a = "https://github.com/acme/a.git";
  const std::string b = "https://github.com/acme/b.git";
  // The API base is unreachable: it must not be asked.
  GitHubCheck check = Check("http://127.0.0.1:1");
  ASSERT_TRUE(VerifyGitHubToken(DepsWith(runner_), kToken, check));
  EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{"git ls-remote " + a, "git ls-remote " + b,
                                                       "git ls-remote http://github.com/acme/e"}));
  EXPECT_EQ(runner_.Commands()[0].env,
            (std::vector<std::string>{"GIT_TERMINAL_PROMPT=0", "GIT_CONFIG_COUNT=1",
                                      "GIT_CONFIG_KEY_0=http.https://github.com/.extraheader",
                                      "GIT_CONFIG_VALUE_0=AUTHORIZATION: basic "
                                      "eC1hY2Nlc3MtdG9rZW46Z2hwX1MzY3JldFRva2Vu"}));
  // The third address is plain http, so its command gets no authorization header: the token must
  // not travel unencrypted.
  EXPECT_EQ(runner_.Commands()[2].env, std::vector<std::string>{"GIT_TERMINAL_PROMPT=0"});
  EXPECT_EQ(runner_.Commands()[0].out, Stream::kNull);
  // The error output is captured because the reason in the failure message is taken from it.
  EXPECT_EQ(runner_.Commands()[0].err, Stream::kCapture);

  // Every repository is tried; the error names the last failing one, without the token.
  FakeRunner failing;
  // Here a and b fail and e, which has no prepared answer, succeeds. The error therefore names b,
  // in the form written in the configuration and with the spaces around git's message trimmed, and
  // three commands show that the first failure did not stop the loop.
  failing.Respond("git ls-remote " + a,
                  FakeRunner::Exit(128, "", "fatal: could not read " + a + "\n"));
  failing.Respond("git ls-remote " + b, FakeRunner::Exit(128, "", "  remote: Not Found\n"));
  auto status = VerifyGitHubToken(DepsWith(failing), kToken, check);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(),
            "token lacks permission for project repositories: failed to access "
            "git@github.com:acme/b.git: remote: Not Found");
  EXPECT_EQ(failing.Lines().size(), 3u);

  FakeRunner first_only;
  first_only.Respond("git ls-remote " + a,
                     FakeRunner::Exit(128, "", "fatal: unable to access '" + a + "/'\n"));
  // Only the first repository fails this time: later successes must not clear an earlier failure.
  status = VerifyGitHubToken(DepsWith(first_only), kToken, check);
  ASSERT_FALSE(status);
  EXPECT_THAT(status.error().Text(), StartsWith("token lacks permission for project "
                                                "repositories: failed to access "
                                                "https://github.com/acme/a: fatal: unable"));
  EXPECT_THAT(status.error().Text(), Not(HasSubstr(kToken)));

  // git that says nothing: the failure itself is the reason.
  FakeRunner missing;
  // This answer covers all three commands, so e, tried last, is the one named.
  missing.Respond("git", FakeRunner::NotFound("git"));
  status = VerifyGitHubToken(DepsWith(missing), kToken, check);
  ASSERT_FALSE(status);
  EXPECT_THAT(status.error().Text(), HasSubstr("acme/e: exec: \"git\": executable file not found"));
}

TEST_F(GitHubTest, EmptyTokenAndUnwritableStore) {
  auto status = GitHubLogin(DepsWith(runner_), "", Check("http://127.0.0.1:1"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "token cannot be empty, use --token flag");
  // The empty token is refused before the "Verifying" line is printed and before the unreachable
  // base is asked.
  EXPECT_EQ(console_.Output(), "");

  // The check has to pass first, because login would otherwise stop before it reaches the save.
  auto server = Serve({});
  // A folder where the token file goes: the write fails, the error says so.
  std::filesystem::create_directories(TokenFile());
  status = GitHubLogin(DepsWith(runner_), kToken, Check(server->Url()));
  ASSERT_FALSE(status);
  EXPECT_THAT(status.error().Text(), StartsWith("failed to save token: "));
  EXPECT_THAT(status.error().Text(), Not(HasSubstr(kToken)));
}

// Without project repositories the token is checked with the API through the given HTTP client:
// only the status is wanted, over a secure connection, with the token in its header.
TEST_F(GitHubTest, TheAPICheckGoesThroughTheGivenClient) {
  fakes::FakeDeps fake;
  // Every request gets a 401, so the expected error can only come from this client's answer.
  fake.http.answer = [](const fakes::FakeHttp::Request&) -> Result<http::Response> {
    return http::Response{.status_code = 401, .status_text = "401 Unauthorized"};
  };
  auto status = VerifyGitHubToken(fake.Deps(Dir()), kToken, Check("https://api.example.com"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(),
            "GitHub API returned status 401 Unauthorized (token is invalid or expired)");
  ASSERT_EQ(fake.http.requests.size(), 1u);
  const fakes::FakeHttp::Request& request = fake.http.requests[0];
  EXPECT_EQ(request.url, "https://api.example.com/user");
  EXPECT_EQ(request.options.headers,
            std::vector<std::string>{"Authorization: token " + std::string(kToken)});
  EXPECT_TRUE(request.options.status_only);
  EXPECT_TRUE(request.options.require_secure);
  // The project has no repositories, so git must not be run beside the single API request.
  EXPECT_TRUE(fake.runner.Lines().empty());
}

}  // namespace
}  // namespace orvik::apps

#include "apps/repo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/fake_runner.h"

namespace orvik::apps {
namespace {

using fakes::FakeRunner;
using Reply = FakeRunner::Reply;

std::vector<std::string> Argv(const Command& command) {
  std::vector<std::string> argv{command.program};
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  return argv;
}

TEST(TransformGitHubURLWithTokenTest, RewritesTheTwoGitHubFormsOnly) {
  struct Case {
    std::string url;
    std::string expected;
  };
  const std::string kWithToken = "https://oauth2:tok@github.com/org/app.git";
  const Case cases[] = {
      {"https://github.com/org/app", kWithToken},
      {"https://github.com/org/app.git", kWithToken},
      {"git@github.com:org/app.git", kWithToken},
      {"git@github.com:org/app", kWithToken},
      {"https://github.com/a", "https://oauth2:tok@github.com/a.git"},
      // The branch suffix stays last; ".git" goes on the repository path.
      {"https://github.com/org/app#develop", "https://oauth2:tok@github.com/org/app.git#develop"},
      {"https://github.com/org/app.git#version-15",
       "https://oauth2:tok@github.com/org/app.git#version-15"},
      {"git@github.com:org/app#feature/x", "https://oauth2:tok@github.com/org/app.git#feature/x"},
      // Left alone: other schemes and hosts, credentials already present, the host elsewhere.
      {"http://github.com/org/app", "http://github.com/org/app"},
      {"ssh://git@github.com/org/app.git", "ssh://git@github.com/org/app.git"},
      {"https://gitlab.com/org/app", "https://gitlab.com/org/app"},
      {"https://oauth2:old@github.com/org/app.git", "https://oauth2:old@github.com/org/app.git"},
      {"https://bob:pw@github.com/org/app", "https://bob:pw@github.com/org/app"},
      {"https://mirror.example/github.com/org/app", "https://mirror.example/github.com/org/app"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string once = TransformGitHubURLWithToken(c.url, "tok", "github.com");
    EXPECT_EQ(once, c.expected) << c.url;
    EXPECT_EQ(TransformGitHubURLWithToken(once, "tok", "github.com"), once) << c.url;
  }
  EXPECT_EQ(TransformGitHubURLWithToken("https://github.com/org/app", "", "github.com"),
            "https://github.com/org/app");
  EXPECT_EQ(TransformGitHubURLWithToken("git@git.corp.example:team/app", "tok", "git.corp.example"),
            "https://oauth2:tok@git.corp.example/team/app.git");
}

TEST(RepoAccessTest, LsRemoteNeverPrompts) {
  Command command = GitLsRemoteCommand("https://github.com/org/app");
  EXPECT_EQ(command, (Command{.program = "git",
                              .args = {"ls-remote", "https://github.com/org/app"},
                              .env = {"GIT_TERMINAL_PROMPT=0"}}));
  FakeRunner runner({Reply{.exit_code = 128}, Reply{}});
  EXPECT_FALSE(TestRepoAccess(runner, "https://github.com/org/app"));
  EXPECT_TRUE(TestRepoAccess(runner, "https://github.com/org/app"));
}

TEST(ResolveRepoURLTest, FollowsTokenHostAndAccessRules) {
  struct Case {
    std::string name;
    std::string url;
    RepoContext context;
    int git_exit;
    std::string result;  // "" when an error is expected (or for the empty URL)
    std::string error;
    std::vector<std::string> tried;  // URLs handed to git ls-remote
    std::string printed;
  };
  const std::string kApp = "https://github.com/org/app";
  // With a token the URL is the rewritten one without credentials: git gets the token from its
  // environment (see GitTokenEnv), never from a command line.
  const std::string kAppToken = "https://github.com/org/app.git";
  const RepoContext kToken{.token = "ghp_T", .host = "github.com"};
  const RepoContext kNoToken{.host = "github.com"};
  const RepoContext kSimToken{.token = "ghp_T", .simulation = true, .host = "github.com"};
  const std::string kNoTokenError =
      "repository access failed and no GitHub token is configured. Use 'orvik github login' to "
      "set a token";
  const Case cases[] = {
      {"empty", "", kToken, 0, "", "", {}, ""},
      {"simulation rewrites without git", kApp, kSimToken, 0, kAppToken, "", {}, ""},
      {"simulation other host",
       "https://gitlab.com/o/a",
       kSimToken,
       0,
       "https://gitlab.com/o/a",
       "",
       {},
       ""},
      {"simulation no token",
       kApp,
       RepoContext{.simulation = true, .host = "github.com"},
       0,
       kApp,
       "",
       {},
       ""},
      {"token reaches",
       kApp,
       kToken,
       0,
       kAppToken,
       "",
       {kAppToken},
       "Checking access to repository (with GitHub token): " + kApp + "\n"},
      {"token refused: no second try",
       kApp,
       kToken,
       128,
       "",
       "repository access failed even with GitHub token: " + kApp,
       {kAppToken},
       "Checking access to repository (with GitHub token): " + kApp + "\n"},
      {"https form already ending in .git still gets the token",
       kAppToken,
       kToken,
       0,
       kAppToken,
       "",
       {kAppToken},
       "Checking access to repository (with GitHub token): " + kAppToken + "\n"},
      {"public without token",
       kApp,
       kNoToken,
       0,
       kApp,
       "",
       {kApp},
       "Checking access to repository (Attempt 1: No Token): " + kApp + "\n"},
      {"private without token",
       kApp,
       kNoToken,
       128,
       "",
       kNoTokenError,
       {kApp},
       "Checking access to repository (Attempt 1: No Token): " + kApp + "\n"},
      {"other host",
       "https://gitlab.com/o/a",
       kToken,
       128,
       "",
       "repository access failed and is not a GitHub repository: https://gitlab.com/o/a",
       {"https://gitlab.com/o/a"},
       "Checking access to repository (Attempt 1: No Token): https://gitlab.com/o/a\n"},
      {"http form is never given the token",
       "http://github.com/org/app",
       kToken,
       128,
       "",
       kNoTokenError,
       {"http://github.com/org/app"},
       "Checking access to repository (Attempt 1: No Token): http://github.com/org/app\n"},
      {"configured credentials are not shown",
       "https://oauth2:ghp_mine@github.com/org/app.git",
       kToken,
       128,
       "",
       kNoTokenError,
       {"https://oauth2:ghp_mine@github.com/org/app.git"},
       "Checking access to repository (Attempt 1: No Token): "
       "https://oauth2:***@github.com/org/app.git\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner({Reply{.exit_code = c.git_exit}});
    std::ostringstream out;
    auto resolved = ResolveRepoURL(runner, out, c.url, c.context);
    if (c.error.empty()) {
      ASSERT_TRUE(resolved) << resolved.error().Text();
      EXPECT_EQ(*resolved, c.result);
    } else {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error().Text(), c.error);
    }
    std::vector<std::string> tried;
    for (const Command& command : runner.Commands()) {
      EXPECT_EQ(command, GitLsRemoteCommand(
                             command.args.back(),
                             GitTokenEnv(command.args.back(), c.context.token, "github.com")));
      tried.push_back(command.args.back());
    }
    EXPECT_EQ(tried, c.tried);
    EXPECT_EQ(out.str(), c.printed);
  }
}

TEST(GitTokenEnvTest, GivesTheTokenAsAHeaderForTheHostOnly) {
  const std::vector<std::string> expected = {
      "GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=http.https://github.com/.extraheader",
      "GIT_CONFIG_VALUE_0=AUTHORIZATION: basic eC1hY2Nlc3MtdG9rZW46Z2hwX1Q="};
  EXPECT_EQ(GitTokenEnv("https://github.com/org/app.git#dev", "ghp_T", "github.com"), expected);
  // base64 padding of each length; a host of our own.
  EXPECT_EQ(GitTokenEnv("https://git.corp/o/a.git", "ab", "git.corp").back(),
            "GIT_CONFIG_VALUE_0=AUTHORIZATION: basic eC1hY2Nlc3MtdG9rZW46YWI=");
  EXPECT_EQ(GitTokenEnv("https://git.corp/o/a.git", "abcd", "git.corp").back(),
            "GIT_CONFIG_VALUE_0=AUTHORIZATION: basic eC1hY2Nlc3MtdG9rZW46YWJjZA==");
  for (const char* url : {"http://github.com/org/app", "https://gitlab.com/org/app",
                          "https://oauth2:mine@github.com/org/app.git", "git@github.com:o/a"}) {
    EXPECT_TRUE(GitTokenEnv(url, "ghp_T", "github.com").empty()) << url;
  }
  EXPECT_TRUE(GitTokenEnv("https://github.com/org/app", "", "github.com").empty());
  EXPECT_EQ(GitHubTokenURL("git@github.com:org/app#dev", "ghp_T", "github.com"),
            "https://github.com/org/app.git#dev");
  EXPECT_EQ(GitHubTokenURL("https://gitlab.com/o/a", "ghp_T", "github.com"),
            "https://gitlab.com/o/a");
}

TEST(GitTokenEnvTest, ContainerCommandsForwardTheVariablesByName) {
  const std::vector<std::string> env = {"A=secret one", "B=two"};
  Command in_container = WithEnv(
      Command{.program = "docker", .args = {"compose", "exec", "-T", "backend", "bench", "x"}},
      env);
  EXPECT_EQ(Argv(in_container),
            (std::vector<std::string>{"docker", "compose", "exec", "-T", "-e", "A", "-e", "B",
                                      "backend", "bench", "x"}));
  EXPECT_EQ(in_container.env, env);
  Command on_host = WithEnv(Command{.program = "bench", .args = {"get-app"}}, env);
  EXPECT_EQ(Argv(on_host), (std::vector<std::string>{"bench", "get-app"}));
  EXPECT_EQ(on_host.env, env);
}

TEST(RemoteResetTest, PointsUpstreamAtTheTokenFreeURL) {
  const std::string resolved = "https://oauth2:ghp_T@github.com/org/app.git#develop";
  EXPECT_EQ(TokenFreeURL(resolved, "ghp_T"), "https://github.com/org/app.git");

  struct Case {
    GitPlace place;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {GitPlace::kContainer,
       {"docker", "compose", "exec", "-T", "backend", "git", "-C", "apps/app", "remote", "set-url",
        "upstream", "https://github.com/org/app.git"}},
      {GitPlace::kHost,
       {"git", "-C", "apps/app", "remote", "set-url", "upstream",
        "https://github.com/org/app.git"}},
  };
  for (const Case& c : cases) {
    FakeRunner runner;
    std::ostringstream warn;
    RestoreTokenFreeRemote(runner, warn, "/srv/erp", "app", resolved, "ghp_T", c.place);
    ASSERT_EQ(runner.Commands().size(), 1u);
    EXPECT_EQ(Argv(runner.Commands()[0]), c.argv);
    EXPECT_EQ(runner.Commands()[0].dir, "/srv/erp");
    EXPECT_EQ(warn.str(), "");
  }
}

TEST(RemoteResetTest, NothingToDoWithoutTheTokenInTheURL) {
  FakeRunner runner;
  std::ostringstream warn;
  RestoreTokenFreeRemote(runner, warn, ".", "app", "https://github.com/org/app", "ghp_T",
                         GitPlace::kHost);
  RestoreTokenFreeRemote(runner, warn, ".", "app", "https://github.com/org/app", "",
                         GitPlace::kHost);
  EXPECT_TRUE(runner.Commands().empty());
  EXPECT_EQ(warn.str(), "");
}

TEST(RemoteResetTest, FailureIsARedactedWarning) {
  FakeRunner runner({Reply{
      .exit_code = 2,
      .err =
          "error: No such remote 'upstream' for https://oauth2:ghp_T@github.com/org/app.git\n"}});
  std::ostringstream warn;
  RestoreTokenFreeRemote(runner, warn, ".", "app", "https://oauth2:ghp_T@github.com/org/app.git",
                         "ghp_T", GitPlace::kContainer);
  EXPECT_EQ(warn.str(),
            "Warning: failed to remove the GitHub token from the git remote of app app: exit "
            "status 2: error: No such remote 'upstream' for "
            "https://oauth2:***@github.com/org/app.git\n");
}

}  // namespace
}  // namespace orvik::apps

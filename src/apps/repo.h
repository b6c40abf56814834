// Repository access for `bench get-app`: turning a configured repository URL into one that bench
// can clone (inserting the stored GitHub token where it applies), and removing the token from
// the clone's remote afterwards.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"
#include "routing/deps.h"

namespace orvik::apps {

// What resolving a URL depends on besides the URL itself.
struct RepoContext {
  std::string token;        // the stored token; "" = none
  bool simulation = false;  // no access test; a stored token is applied to every URL
  std::string host;         // the GitHub host name
};
// The stored token (read afresh), the simulation mode of `modes` and the GitHubHost setting.
RepoContext RepoContextFor(const routing::RunModes& modes);

// "https://oauth2:<token>@<host>/<path>.git" for the "git@<host>:<path>" and
// "https://<host>/<path>" forms; every other URL, a URL already holding "oauth2:", and any URL
// when the token is empty come back unchanged. A "#branch" suffix stays at the end, after the
// ".git" that is added to the repository path.
std::string TransformGitHubURLWithToken(const std::string& url, const std::string& token,
                                        const std::string& host);
// The same with the GitHubHost setting.
std::string TransformGitHubURLWithToken(const std::string& url, const std::string& token);

// The URL git is given for a GitHub repository that the token applies to: the token's rewriting
// without the credentials ("https://<host>/<path>.git", "#branch" kept); every other URL unchanged.
// The token itself reaches git through GitTokenEnv, never through a command line (which every
// local user can read) or the clone's configuration.
std::string GitHubTokenURL(const std::string& url, const std::string& token,
                           const std::string& host);
// Environment entries that make git send `token` to https://<host>/ as an HTTP header
// (GIT_CONFIG_COUNT, GIT_CONFIG_KEY_0, GIT_CONFIG_VALUE_0), when `url` is an "https://<host>/" URL
// and the token is not empty; otherwise none.
std::vector<std::string> GitTokenEnv(const std::string& url, const std::string& token,
                                     const std::string& host);
// `command` with `env` added to its environment; a command run in the backend container
// ("docker compose exec") also forwards each variable by name ("-e NAME"), so the values stay
// out of every argv.
Command WithEnv(Command command, const std::vector<std::string>& env);

// "git ls-remote <url>" with GIT_TERMINAL_PROMPT=0 added, so git fails instead of prompting for
// credentials, then `env`; both output streams are dropped.
Command GitLsRemoteCommand(const std::string& url, const std::vector<std::string>& env = {});
// Whether git can list the repository.
bool TestRepoAccess(ProcessRunner& runner, const std::string& url,
                    const std::vector<std::string>& env = {});

// The URL to hand to bench: "" for "", otherwise the URL, in its GitHubTokenURL form for GitHub
// repositories when a token is stored (the caller gives bench GitTokenEnv of the result), after
// checking with git that it can be reached. Progress
// lines go to `out`. Errors: "repository access failed even with GitHub token: <url>",
// "repository access failed and is not a GitHub repository: <url>", "repository access failed and
// no GitHub token is configured. Use 'orvik github login' to set a token". Printed and returned
// texts never hold the token.
Result<std::string> ResolveRepoURL(ProcessRunner& runner, std::ostream& out, const std::string& url,
                                   const RepoContext& context);

// Where git runs for an app's repository: in the backend container (simulation mode, or no
// bench on PATH) or on this machine (a bench on PATH).
enum class GitPlace { kContainer, kHost };
GitPlace GitPlaceFor(const routing::RunModes& modes);
// git -C apps/<app> <git_args>, run in `dir` (the project directory), at `place`.
Command AppGitCommand(const std::string& dir, const std::string& app,
                      const std::vector<std::string>& git_args, GitPlace place);

// `url` without the "oauth2:<token>@" credentials and without a "#branch" suffix.
std::string TokenFreeURL(const std::string& url, const std::string& token);
// git -C apps/<app> remote set-url upstream <url> (bench names the clone's remote "upstream").
Command ResetUpstreamCommand(const std::string& dir, const std::string& app, const std::string& url,
                             GitPlace place);
// Called after `bench get-app` cloned `resolved_url`. When that URL carries `token`, points the
// app's "upstream" remote at the token-free URL so the token is not kept in the clear in the
// app's git configuration. Never fails: a failure is printed as a warning on `warn`.
void RestoreTokenFreeRemote(ProcessRunner& runner, std::ostream& warn, const std::string& dir,
                            const std::string& app, const std::string& resolved_url,
                            const std::string& token, GitPlace place);

}  // namespace orvik::apps

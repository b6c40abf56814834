// `github login`: checking a GitHub personal access token and storing it for later clones.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::apps {

// Where the token is checked; the project whose configured repositories it must reach is
// deps.project_dir.
struct GitHubCheck {
  std::string host;        // "" = the GitHubHost setting
  std::string api_base;    // "" = the GitHubAPIBase setting
  long timeout_ms = 5000;  // the whole API exchange
};

// The configured app repositories on the GitHub host, in apps-list order; none when the
// directory holds no readable configuration.
std::vector<std::string> ProjectGitHubRepos(const std::string& project_dir,
                                            const std::string& host);

// Checks `token`: with project repositories on GitHub, "git ls-remote" (through deps.runner) must
// list each of them with the token (all are tried; the error names the last failing one: "token
// lacks permission for project repositories: failed to access <repository>: <reason>"); without
// any, GET <api_base>/user (through deps.http) with "Authorization: token <token>" must answer 200
// ("failed to create request: <cause>", "failed to connect to GitHub API: <cause>", "GitHub API
// returned status <status> (token is invalid or expired)"). The token is never part of an error
// text. The API base must be https (plain http only for a loopback test server), since the token
// travels in a header.
Status VerifyGitHubToken(const routing::Deps& deps, const std::string& token,
                         const GitHubCheck& check = {});

// The whole command: refuses an empty token ("token cannot be empty, use --token flag"),
// verifies it ("invalid token or insufficient permissions: <cause>"), stores it ("failed to save
// token: <cause>") and prints the progress and success lines on the console.
Status GitHubLogin(const routing::Deps& deps, const std::string& token,
                   const GitHubCheck& check = {});

}  // namespace orvik::apps

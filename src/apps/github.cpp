#include "apps/github.h"

#include <string_view>

#include "apps/repo.h"
#include "apps/token.h"
#include "config/config.h"
#include "config/settings.h"
#include "platform/http.h"
#include "platform/text.h"

namespace orvik::apps {
namespace {

std::string HostOf(const GitHubCheck& check) {
  return check.host.empty() ? config::settings::GitHubHost() : check.host;
}

// Lists one repository with the token; the error names the repository as configured and says
// what git said, both without the token.
Status CheckRepository(ProcessRunner& runner, const std::string& repo, const std::string& token,
                       const std::string& host) {
  // The token goes to git in its environment: a command line is readable by every local user.
  std::string url = GitHubTokenURL(repo, token, host);
  Command command = GitLsRemoteCommand(url, GitTokenEnv(url, token, host));
  command.err = Stream::kCapture;
  Outcome outcome;
  auto status = runner.Run(command, &outcome);
  if (status) return Ok();
  // git may say nothing at all (it could not even be started): then say how it failed.
  std::string reason = text::TrimSpace(outcome.err);
  if (reason.empty()) reason = status.error().Text();
  return Fail("failed to access " + RedactToken(repo, token) + ": " + RedactToken(reason, token));
}

Status CheckRepositories(ProcessRunner& runner, const std::vector<std::string>& repos,
                         const std::string& token, const std::string& host) {
  Status last_failure = Ok();
  for (const std::string& repo : repos) {
    if (auto status = CheckRepository(runner, repo, token, host); !status) last_failure = status;
  }
  if (!last_failure) {
    return Fail(last_failure.error().Wrap("token lacks permission for project repositories"));
  }
  return Ok();
}

bool HeaderSafe(std::string_view value) {
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

Status CheckWithAPI(http::Client& client, const std::string& token, const GitHubCheck& check) {
  std::string base = check.api_base.empty() ? config::settings::GitHubAPIBase() : check.api_base;
  std::string url = base + "/user";
  // A line end in the value would end the header and start another one.
  if (!HeaderSafe(token)) {
    return Fail(
        Error("invalid header field value for \"Authorization\"").Wrap("failed to create request"));
  }
  // The token travels in a header: never to a server we cannot authenticate.
  ORVIK_TRY_WRAP(http::CheckSecureURL(url), "failed to create request");
  http::Options options{.headers = {"Authorization: token " + token},
                        .timeout_ms = check.timeout_ms,
                        .connect_timeout_ms = check.timeout_ms,
                        .stall_seconds = 0,
                        .require_secure = true,
                        .status_only = true,
                        .user_agent = config::settings::UserAgent()};
  auto response = client.Get(url, options, [](std::string_view) { return Ok(); });
  if (!response) return Fail(response.error().Wrap("failed to connect to GitHub API"));
  if (response->status_code != 200) {
    return Fail("GitHub API returned status " + response->status_text +
                " (token is invalid or expired)");
  }
  return Ok();
}

}  // namespace

std::vector<std::string> ProjectGitHubRepos(const std::string& project_dir,
                                            const std::string& host) {
  std::vector<std::string> repos;
  auto cfg = config::LoadConfig(project_dir);
  if (!cfg) return repos;
  for (const config::App& app : cfg->apps) {
    if (!app.repo.empty() && app.repo.find(host) != std::string::npos) repos.push_back(app.repo);
  }
  return repos;
}

Status VerifyGitHubToken(const routing::Deps& deps, const std::string& token,
                         const GitHubCheck& check) {
  std::string host = HostOf(check);
  std::vector<std::string> repos = ProjectGitHubRepos(deps.project_dir, host);
  if (!repos.empty()) return CheckRepositories(deps.runner, repos, token, host);
  return CheckWithAPI(deps.http, token, check);
}

Status GitHubLogin(const routing::Deps& deps, const std::string& token, const GitHubCheck& check) {
  if (token.empty()) return Fail("token cannot be empty, use --token flag");
  std::ostream& out = deps.console.Out();
  out << "Verifying GitHub token and repository access...\n";
  out.flush();
  ORVIK_TRY_WRAP(VerifyGitHubToken(deps, token, check),
                 "invalid token or insufficient permissions");
  ORVIK_TRY_WRAP(SaveEncryptedToken(token), "failed to save token");
  out << "✓ GitHub token verified and saved successfully!\n";
  return Ok();
}

}  // namespace orvik::apps

#include "apps/repo.h"

#include <string_view>

#include "apps/token.h"
#include "config/settings.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "routing/docker.h"
#include "routing/routing.h"

namespace orvik::apps {
namespace {

// The repository path of the two forms we know how to rewrite, or false for any other form.
bool GitHubPath(std::string_view url, const std::string& host, std::string_view* path) {
  for (const std::string& prefix : {"git@" + host + ":", "https://" + host + "/"}) {
    if (url.starts_with(prefix)) {
      *path = url.substr(prefix.size());
      return true;
    }
  }
  return false;
}

std::string Base64(std::string_view data) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16 |
                 static_cast<unsigned char>(data[i + 1]) << 8 |
                 static_cast<unsigned char>(data[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(n >> shift) & 63];
  }
  if (size_t rest = data.size() - i; rest > 0) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += rest == 2 ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

RepoContext RepoContextFor(const routing::RunModes& modes) {
  return RepoContext{.token = LoadDecryptedToken(),
                     .simulation = modes.simulation,
                     .host = config::settings::GitHubHost()};
}

std::string TransformGitHubURLWithToken(const std::string& url, const std::string& token,
                                        const std::string& host) {
  if (token.empty() || !text::Contains(url, host) || text::Contains(url, "oauth2:")) return url;
  // bench reads "#branch" after the repository URL, so ".git" belongs before it.
  std::string_view repo = url;
  std::string_view branch;
  if (size_t hash = repo.find('#'); hash != std::string_view::npos) {
    branch = repo.substr(hash);
    repo = repo.substr(0, hash);
  }
  std::string_view path;
  if (!GitHubPath(repo, host, &path)) return url;
  std::string result = "https://oauth2:" + token + "@" + host + "/" + std::string(path);
  if (!path.ends_with(".git")) result += ".git";
  return result + std::string(branch);
}

std::string TransformGitHubURLWithToken(const std::string& url, const std::string& token) {
  return TransformGitHubURLWithToken(url, token, config::settings::GitHubHost());
}

std::string GitHubTokenURL(const std::string& url, const std::string& token,
                           const std::string& host) {
  std::string rewritten = TransformGitHubURLWithToken(url, token, host);
  if (rewritten == url) return url;
  std::string credentials = "oauth2:" + token + "@";
  rewritten.erase(rewritten.find(credentials), credentials.size());
  return rewritten;
}

std::vector<std::string> GitTokenEnv(const std::string& url, const std::string& token,
                                     const std::string& host) {
  std::string prefix = "https://" + host + "/";
  if (token.empty() || !url.starts_with(prefix)) return {};
  // The header git sends to that host only; nothing is written to the clone's configuration.
  return {"GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=http." + prefix + ".extraheader",
          "GIT_CONFIG_VALUE_0=AUTHORIZATION: basic " + Base64("x-access-token:" + token)};
}

Command WithEnv(Command command, const std::vector<std::string>& env) {
  if (env.empty()) return command;
  auto& args = command.args;
  if (command.program == "docker" && args.size() >= 2 && args[0] == "compose" &&
      args[1] == "exec") {
    size_t at = 2;
    while (at < args.size() && args[at] == "-T") ++at;
    std::vector<std::string> forward;
    for (const std::string& entry : env) {
      forward.push_back("-e");
      forward.push_back(entry.substr(0, entry.find('=')));
    }
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), forward.begin(), forward.end());
  }
  command.env.insert(command.env.end(), env.begin(), env.end());
  return command;
}

Command GitLsRemoteCommand(const std::string& url, const std::vector<std::string>& env) {
  Command command{.program = "git", .args = {"ls-remote", url}, .env = {"GIT_TERMINAL_PROMPT=0"}};
  command.env.insert(command.env.end(), env.begin(), env.end());
  return command;
}

bool TestRepoAccess(ProcessRunner& runner, const std::string& url,
                    const std::vector<std::string>& env) {
  return runner.Run(GitLsRemoteCommand(url, env)).has_value();
}

Result<std::string> ResolveRepoURL(ProcessRunner& runner, std::ostream& out, const std::string& url,
                                   const RepoContext& context) {
  if (url.empty()) return std::string();
  const std::string& token = context.token;
  std::string with_token = GitHubTokenURL(url, token, context.host);
  if (context.simulation) return with_token;
  // The URL as configured may itself hold credentials: every text shown goes through this.
  std::string shown = RedactToken(url, token);
  bool on_github = text::Contains(url, context.host);
  // An https URL that already ends in ".git" keeps its text yet is still given the token.
  bool token_applies = TransformGitHubURLWithToken(url, token, context.host) != url;
  if (on_github && !token.empty() && token_applies) {
    out << "Checking access to repository (with GitHub token): " << shown << "\n";
    if (TestRepoAccess(runner, with_token, GitTokenEnv(with_token, token, context.host))) {
      return with_token;
    }
    return Fail("repository access failed even with GitHub token: " + shown);
  }
  out << "Checking access to repository (Attempt 1: No Token): " << shown << "\n";
  if (TestRepoAccess(runner, url)) return url;
  if (!on_github) return Fail("repository access failed and is not a GitHub repository: " + shown);
  return Fail(
      "repository access failed and no GitHub token is configured. Use 'orvik github login' to set "
      "a token");
}

GitPlace GitPlaceFor(const routing::RunModes& modes) {
  if (modes.simulation || !routing::BenchAvailable()) return GitPlace::kContainer;
  return GitPlace::kHost;
}

Command AppGitCommand(const std::string& dir, const std::string& app,
                      const std::vector<std::string>& git_args, GitPlace place) {
  Command command =
      place == GitPlace::kContainer
          ? routing::BackendExec(dir, {"git", "-C", "apps/" + app})
          : Command{.program = "git", .args = {"-C", fs::Join("apps", app)}, .dir = dir};
  command.args.insert(command.args.end(), git_args.begin(), git_args.end());
  return command;
}

std::string TokenFreeURL(const std::string& url, const std::string& token) {
  std::string clean = url.substr(0, url.find('#'));
  if (token.empty()) return clean;
  std::string credentials = "oauth2:" + token + "@";
  if (size_t pos = clean.find(credentials); pos != std::string::npos) {
    clean.erase(pos, credentials.size());
  }
  return clean;
}

Command ResetUpstreamCommand(const std::string& dir, const std::string& app, const std::string& url,
                             GitPlace place) {
  return AppGitCommand(dir, app, {"remote", "set-url", "upstream", url}, place);
}

void RestoreTokenFreeRemote(ProcessRunner& runner, std::ostream& warn, const std::string& dir,
                            const std::string& app, const std::string& resolved_url,
                            const std::string& token, GitPlace place) {
  if (token.empty() || !text::Contains(resolved_url, "oauth2:" + token + "@")) return;
  Command command = ResetUpstreamCommand(dir, app, TokenFreeURL(resolved_url, token), place);
  command.err = Stream::kCapture;
  Outcome outcome;
  auto status = runner.Run(command, &outcome);
  if (status) return;
  std::string detail = status.error().Text();
  if (auto git_says = text::TrimSpace(outcome.err); !git_says.empty()) {
    detail += ": " + std::string(git_says);
  }
  warn << RedactToken("Warning: failed to remove the GitHub token from the git remote of app " +
                          app + ": " + detail + "\n",
                      token);
}

}  // namespace orvik::apps

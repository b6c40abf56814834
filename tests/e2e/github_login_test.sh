#!/bin/bash
# orvik github login against a local GitHub-like API and fake git: the API path (200, 401,
# unreachable), the project-repository path, the token file's mode, format and key, and the
# token absent from every output.
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

TOKEN="ghp_e2eS3cret0123"
SERVER_LOG="$E2E_ROOT/server.log"
start_http_server --token "$TOKEN" --log "$SERVER_LOG" --lifetime 60
export ORVIK_GITHUB_API_BASE="http://127.0.0.1:$PORT"
TOKEN_FILE="$HOME/.orvik_github_token"
# The scrambling key is HOSTNAME + USER when COMPUTERNAME + USERNAME are empty.
unset COMPUTERNAME USERNAME
export HOSTNAME=box USER=me

no_token_anywhere() {
  case "$OUT$ERR" in *"$TOKEN"*) _fail "the token reached the console" ;; *) _pass ;; esac
}

case_ "outside a project: the API accepts the token"
mkdir -p "$E2E_ROOT/elsewhere"
cd "$E2E_ROOT/elsewhere" || exit 1
run_orvik github login --token "$TOKEN"
expect_status 0
expect_out "Verifying GitHub token and repository access...
✓ GitHub token verified and saved successfully!"
expect_err ""
no_token_anywhere
expect_eq "$(stat -c %a "$TOKEN_FILE")" "600"
expect_eq "$(grep -c "GET /user" "$SERVER_LOG")" "1"
STORED=$(cat "$TOKEN_FILE")
expect_eq "$(printf '%s' "$STORED" | tr -d '0-9a-f' | wc -c)" "0"
expect_eq "${#STORED}" "$((2 * ${#TOKEN}))"
DECODED=$(/usr/bin/python3 -c '
import sys
data, key = bytes.fromhex(sys.argv[1]), b"boxme"
print(bytes(b ^ key[i % len(key)] for i, b in enumerate(data)).decode())' "$STORED")
expect_eq "$DECODED" "$TOKEN"

case_ "a refused token is not stored"
chmod 644 "$TOKEN_FILE"
run_orvik github login --token ghp_wrong
expect_status 1
expect_err "Error: invalid token or insufficient permissions: GitHub API returned status 401 Unauthorized (token is invalid or expired)"
expect_out "Verifying GitHub token and repository access..."
expect_eq "$(cat "$TOKEN_FILE")" "$STORED"

case_ "an existing wide file becomes owner-only"
run_orvik github login --token "$TOKEN"
expect_status 0
expect_eq "$(stat -c %a "$TOKEN_FILE")" "600"

case_ "empty token"
run_orvik github login --token ""
expect_status 1
expect_err "Error: token cannot be empty, use --token flag"
expect_out ""

case_ "API unreachable"
ORVIK_GITHUB_API_BASE="http://127.0.0.1:1" run_orvik github login --token "$TOKEN"
expect_status 1
expect_err_has "Error: invalid token or insufficient permissions: failed to connect to GitHub API: Get \"http://127.0.0.1:1/user\": "
no_token_anywhere

case_ "in a project with GitHub repositories: git checks them, the API is not asked"
fake_tool git
# The fake git also notes the git setting its environment handed over.
mkdir -p "$E2E_ROOT/fakes"
mv "$FAKE_BIN/git" "$E2E_ROOT/fakes/git"
# shellcheck disable=SC2016 # the wrapper expands these when it runs
printf '#!/bin/bash\nprintf "%%s\\n" "${GIT_CONFIG_KEY_0-}=${GIT_CONFIG_VALUE_0-}" >>%q\nexec %q "$@"\n' \
  "$E2E_ROOT/git-env" "$E2E_ROOT/fakes/git" >"$FAKE_BIN/git"
chmod 755 "$FAKE_BIN/git"
PROJECT="$E2E_ROOT/acme"
mkdir -p "$PROJECT"
printf '%s\n' company=Acme port=8080 \
  "apps=a:https://github.com/acme/a, b:git@github.com:acme/b.git, c:https://gitlab.com/x/c, hrms" \
  >"$PROJECT/orvik-config.txt"
cd "$PROJECT" || exit 1
: >"$SERVER_LOG"
run_orvik github login --token "$TOKEN"
expect_status 0
# The token reaches git in its environment (an HTTP header setting), never on its command line.
expect_eq "$(cut -f1,3 "$FAKE_LOG" | tr '\t' ' ')" "git ls-remote https://github.com/acme/a.git
git ls-remote https://github.com/acme/b.git"
expect_eq "$(cat "$E2E_ROOT/git-env")" "http.https://github.com/.extraheader=AUTHORIZATION: basic $(printf 'x-access-token:%s' "$TOKEN" | /usr/bin/base64 -w0)
http.https://github.com/.extraheader=AUTHORIZATION: basic $(printf 'x-access-token:%s' "$TOKEN" | /usr/bin/base64 -w0)"
expect_eq "$(cat "$SERVER_LOG")" ""
no_token_anywhere

case_ "one failing repository among several: the last failing one is named"
: >"$FAKE_LOG"
# (A blank on standard output: lib.sh's rule reader would move a lone standard error text there.)
rule git "ls-remote *acme/a.git" 128 " " "fatal: repository 'https://oauth2:$TOKEN@github.com/acme/a.git/' not found\n"
rule git "ls-remote *acme/b.git" 128 " " "remote: Repository not found.\n"
run_orvik github login --token "$TOKEN"
expect_status 1
expect_err "Error: invalid token or insufficient permissions: token lacks permission for project repositories: failed to access git@github.com:acme/b.git: remote: Repository not found."
no_token_anywhere
expect_eq "$(wc -l <"$FAKE_LOG")" "2"

e2e_done

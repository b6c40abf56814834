# `orvik app install` against fake docker, git and bench: the exact commands in each routing
# mode, the repository and branch rules, the apps list after each change, and every failure.
# shellcheck source=tests/e2e/app_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/app_lib.sh"

HRMS_URL="https://github.com/frappe/hrms.git"

new_project plain "tool:https://example.com/old/tool.git, keep"

fresh "install a table app by name, no bench on PATH"
run_orvik app install HRMS
expect_status 0
expect_out "Installing app hrms...
Checking access to repository (Attempt 1: No Token): $HRMS_URL
Restarting containers to load the newly installed application...
App hrms successfully installed and config updated."
expect_err ""
expect_log "$(log_line docker "$PROBE_ARGS")" \
  "$(log_line git ls-remote "$HRMS_URL")" \
  "$(log_line docker compose exec -T backend bench get-app --branch version-16 hrms "$HRMS_URL")" \
  "$(log_line docker compose exec -T backend bench --site frontend install-app hrms)" \
  "$(restart_log)"
expect_apps "apps:
    - name: tool
      repo: https://example.com/old/tool.git
    - keep
    - name: hrms
      repo: $HRMS_URL"
expect_no_file orvik-config.txt

fresh "an app outside both tables gets the detected branch and no repository, --force passed"
rule docker "compose exec -T backend python -c *" 0 '15\n'
run_orvik app install ' My_Custom ' --force
expect_status 0
expect_log "$(log_line docker "$PROBE_ARGS")" \
  "$(log_line docker compose exec -T backend bench get-app --branch version-15 my_custom)" \
  "$(log_line docker compose exec -T backend bench --site frontend install-app my_custom --force)" \
  "$(restart_log)"
expect_apps "apps:
    - name: tool
      repo: https://example.com/old/tool.git
    - keep
    - name: hrms
      repo: $HRMS_URL
    - my_custom"

fresh "the default branch table wins over the detected branch"
rule docker "compose exec -T backend python -c *" 0 '15\n'
run_orvik app install crm
expect_status 0
expect_log_has "bench get-app --branch main crm https://github.com/frappe/crm.git"

# URL forms: one argument that is a URL names the app; the URL goes to bench as typed.
url_case() {
  local arg=$1 name=$2 get_app=$3
  fresh "URL form $arg"
  run_orvik app install "$arg"
  expect_status 0
  expect_out_has "Installing app $name..."
  expect_log "$(log_line docker "$PROBE_ARGS")" \
    "$(log_line git ls-remote "$arg")" \
    "$(log_line docker compose exec -T backend bench "$get_app")" \
    "$(log_line docker compose exec -T backend bench --site frontend install-app "$name")" \
    "$(restart_log)"
}
url_case "https://example.com/org/Widget.git" widget \
  "get-app --branch version-16 widget https://example.com/org/Widget.git"
url_case "git@example.com:org/gadget.git" gadget \
  "get-app --branch version-16 gadget git@example.com:org/gadget.git"
url_case "git@example.com:solo.git" solo "get-app --branch version-16 solo git@example.com:solo.git"
url_case "someorg/Thing" thing "get-app --branch version-16 thing someorg/Thing"
# The branch travels in the URL; the name comes from the part before "#".
url_case "https://example.com/org/branchy.git#develop" branchy \
  "get-app branchy https://example.com/org/branchy.git#develop"
expect_apps "apps:
    - name: tool
      repo: https://example.com/old/tool.git
    - keep
    - name: hrms
      repo: $HRMS_URL
    - my_custom
    - name: crm
      repo: https://github.com/frappe/crm.git
    - name: widget
      repo: https://example.com/org/Widget.git
    - name: gadget
      repo: git@example.com:org/gadget.git
    - name: solo
      repo: git@example.com:solo.git
    - name: thing
      repo: someorg/Thing
    - name: branchy
      repo: https://example.com/org/branchy.git#develop"

new_project entries "tool:https://example.com/old/tool.git, keep, hrms:https://example.com/fork/hrms.git, HRMS"

fresh "two arguments: a name and a repository, replacing the stored repository"
run_orvik app install ' Tool ' ' https://example.com/new/tool.git '
expect_status 0
expect_log_has "bench get-app --branch version-16 tool https://example.com/new/tool.git"

fresh "an existing bare entry stays when no URL is known"
run_orvik app install keep
expect_status 0
expect_log_has "bench get-app --branch version-16 keep"

fresh "a table app by name replaces a fork stored earlier; capitals are another entry"
run_orvik app install hrms
expect_status 0
expect_apps "apps:
    - name: tool
      repo: https://example.com/new/tool.git
    - keep
    - name: hrms
      repo: $HRMS_URL
    - HRMS"

fresh "the same URL again leaves the entry alone"
snapshot
run_orvik app install tool https://example.com/new/tool.git
expect_status 0
expect_unchanged

fresh "a lower-case install next to a capitalised hand-written entry appends"
new_project capitals "Custom"
run_orvik app install custom
expect_status 0
expect_apps "apps:
    - Custom
    - custom"

new_project token ""
store_token "ghp_SeCrEt123"

# note_token_env TOOL...: the fake TOOL also notes, in $TOKEN_ENV, the git setting its
# environment handed over ("TOOL KEY=VALUE"; "TOOL =" for none).
TOKEN_ENV="$E2E_ROOT/token-env.log"
note_token_env() {
  local tool
  mkdir -p "$E2E_ROOT/fakes"
  for tool in "$@"; do
    mv "$FAKE_BIN/$tool" "$E2E_ROOT/fakes/$tool"
    # shellcheck disable=SC2016  # the wrapper's variables expand when it runs
    # shellcheck disable=SC2016 # the wrapper expands these when it runs
    printf '#!/bin/bash\nprintf "%%s %%s\\n" %q "${GIT_CONFIG_KEY_0-}=${GIT_CONFIG_VALUE_0-}" >>%q\nexec %q "$@"\n' \
      "$tool" "$TOKEN_ENV" "$E2E_ROOT/fakes/$tool" >"$FAKE_BIN/$tool"
    chmod 755 "$FAKE_BIN/$tool"
  done
}
# The setting that gives git the token (base64 of "x-access-token:ghp_SeCrEt123").
TOKEN_HEADER="http.https://github.com/.extraheader=AUTHORIZATION: basic eC1hY2Nlc3MtdG9rZW46Z2hwX1NlQ3JFdDEyMw=="
note_token_env git docker

fresh "with a token: git and bench get it in their environment only, never in argv, the list or the console"
: >"$TOKEN_ENV"
run_orvik app install https://github.com/acme/private_app
expect_status 0
expect_out "Installing app private_app...
Checking access to repository (with GitHub token): https://github.com/acme/private_app
Restarting containers to load the newly installed application...
App private_app successfully installed and config updated."
CLEAN_URL="https://github.com/acme/private_app.git"
FORWARD="-e GIT_CONFIG_COUNT -e GIT_CONFIG_KEY_0 -e GIT_CONFIG_VALUE_0"
# shellcheck disable=SC2086  # FORWARD splits into its words on purpose
expect_log "$(log_line docker "$PROBE_ARGS")" \
  "$(log_line git ls-remote "$CLEAN_URL")" \
  "$(log_line docker compose exec -T $FORWARD backend bench get-app --branch version-16 private_app "$CLEAN_URL")" \
  "$(log_line docker compose exec -T backend bench --site frontend install-app private_app)" \
  "$(restart_log)"
expect_eq "$(sed -n '2,3p' "$TOKEN_ENV")" "git $TOKEN_HEADER
docker $TOKEN_HEADER"
expect_eq "$(sed -n '4p' "$TOKEN_ENV")" "docker ="
expect_log_lacks "ghp_SeCrEt123"
expect_apps "apps:
    - name: private_app
      repo: https://github.com/acme/private_app"

fresh "with a token: a table app stores the table URL"
run_orvik app install payments
expect_status 0
expect_log_has "backend bench get-app --branch version-16 payments https://github.com/frappe/payments.git"
expect_eq "$(grep -c ghp_SeCrEt123 orvik-config.yaml)" 0

fresh "a URL typed with the stored token is stored without it"
run_orvik app install https://oauth2:ghp_SeCrEt123@github.com/acme/typed.git
expect_status 0
expect_eq "$(grep -c ghp_SeCrEt123 orvik-config.yaml)" 0
expect_log_has "git -C apps/typed remote set-url upstream https://github.com/acme/typed.git"
expect_out_has "https://oauth2:***@github.com/acme/typed.git"

fresh "with a token: what bench and git print about the clone shows the token masked"
rule docker "*bench get-app*" 1 "\$ git clone https://oauth2:ghp_SeCrEt123@github.com/acme/echo.git" \
  "fatal: unable to access 'https://oauth2:ghp_SeCrEt123@github.com/acme/echo.git/'"
run_orvik app install https://github.com/acme/echo
expect_status 0
no_secret() { case "$OUT$ERR" in *ghp_SeCrEt123*) _fail "the token reached the console" ;; *) _pass ;; esac; }
no_secret
expect_out_has "\$ git clone https://oauth2:***@github.com/acme/echo.git"
expect_err_has "fatal: unable to access 'https://oauth2:***@github.com/acme/echo.git/'"

fresh "with a token, a failed get-app leaves the remote alone"
rule docker "*bench get-app*" 1
run_orvik app install https://github.com/acme/again
expect_status 0
expect_log_lacks "remote set-url"

fresh "with bench on PATH: bench and git run here, the probe still goes through compose"
bench_on_path
note_token_env bench
: >"$TOKEN_ENV"
run_orvik app install https://github.com/acme/hosted
expect_status 0
expect_eq "$(sed -n '3p' "$TOKEN_ENV")" "bench $TOKEN_HEADER"
expect_log "$(log_line docker "$PROBE_ARGS")" \
  "$(log_line git ls-remote https://github.com/acme/hosted.git)" \
  "$(log_line bench get-app --branch version-16 hosted https://github.com/acme/hosted.git)" \
  "$(log_line bench --site frontend install-app hosted)" \
  "$(restart_log)"
forget_token

fresh "simulation mode: no probe, no access test, --resolve-deps, no restart"
run_orvik_sim() { MOCK_LOG_PATH="$E2E_ROOT/mock.log" run_orvik "$@"; }
run_orvik_sim app install https://example.com/org/simmed.git --force
expect_status 0
expect_out "Installing app simmed...
App simmed successfully installed and config updated."
expect_log "$(log_line bench get-app --resolve-deps --branch version-16 simmed https://example.com/org/simmed.git)" \
  "$(log_line bench --site frontend install-app simmed --force)"
expect_no_file "$E2E_ROOT/mock.log"

fresh "simulation mode with a token: the token-free URL without an access test, the token in bench's environment"
store_token "ghp_SeCrEt123"
: >"$TOKEN_ENV"
run_orvik_sim app install https://github.com/acme/simtoken
expect_status 0
expect_log "$(log_line bench get-app --resolve-deps --branch version-16 simtoken https://github.com/acme/simtoken.git)" \
  "$(log_line bench --site frontend install-app simtoken)"
expect_eq "$(head -n 1 "$TOKEN_ENV")" "bench $TOKEN_HEADER"
forget_token
bench_off_path

# Failures.
new_project failures "tool:https://example.com/org/tool.git"

fresh "no configuration"
mkdir -p "$E2E_ROOT/empty" && cd "$E2E_ROOT/empty" || exit 1
run_orvik app install hrms
expect_status 1
expect_out ""
expect_err "Error: no configuration found: file does not exist"
expect_log ""
cd "$E2E_ROOT/failures" || exit 1

for bad in "   " "https://example.com/org/"; do
  fresh "empty name from [$bad]"
  run_orvik app install "$bad"
  expect_status 1
  expect_out ""
  expect_err "Error: invalid app name or URL"
  expect_log ""
done

# A name that is not a Python package name never reaches bench or the configuration: "-x"
# would be a bench option, a blank or a "/" would end up in compose.yml and in paths.
bad_name_case() {
  local shown=$1
  shift
  fresh "invalid app name [$*]"
  snapshot
  run_orvik app install "$@"
  expect_status 1
  expect_out ""
  expect_err "Error: invalid app name \"$shown\": use letters, digits and \"_\", not starting with a digit"
  expect_log ""
  expect_unchanged
}
bad_name_case "-x" -- -x
bad_name_case "my app" "my app"
bad_name_case "2fa" 2FA
bad_name_case "a\$b" "a\$b"
bad_name_case "../../x" ../../x https://example.com/org/x.git
bad_name_case "my-app" my-app https://example.com/org/my-app.git

fresh "a URL whose name is not valid asks for the name as the first argument"
snapshot
run_orvik app install https://github.com/acme/my-app.git
expect_status 1
expect_out ""
expect_err "Error: invalid app name \"my-app\" taken from the URL: give the name as the first argument (orvik app install my_app URL)"
expect_log ""
expect_unchanged

fresh "the name given first installs from a URL whose own name is not valid"
run_orvik app install my_app https://example.com/org/my-app.git
expect_status 0
expect_log_has "bench get-app --branch version-16 my_app https://example.com/org/my-app.git"

fresh "repository not reachable: nothing runs, nothing changes"
snapshot
rule git "ls-remote *" 128 'fatal: could not read\n'
run_orvik app install https://example.com/org/tool.git
expect_status 1
expect_out "Installing app tool...
Checking access to repository (Attempt 1: No Token): https://example.com/org/tool.git"
expect_err "Error: failed to resolve repository URL for app tool: repository access failed and is not a GitHub repository: https://example.com/org/tool.git"
expect_log_lacks "bench"
expect_unchanged

fresh "GitHub repository not reachable without a token"
rule git "ls-remote *" 128
run_orvik app install https://github.com/acme/secret.git
expect_status 1
expect_err "Error: failed to resolve repository URL for app secret: repository access failed and no GitHub token is configured. Use 'orvik github login' to set a token"

fresh "GitHub repository not reachable even with a token"
store_token "ghp_other"
rule git "ls-remote *" 128
run_orvik app install https://github.com/acme/secret.git
expect_status 1
expect_err "Error: failed to resolve repository URL for app secret: repository access failed even with GitHub token: https://github.com/acme/secret.git"
forget_token

fresh "get-app fails: a warning, the install goes on"
rule docker "*bench get-app*" 1
run_orvik app install newone
expect_status 0
expect_err "Warning: bench get-app failed (the app might already exist in bench): exit status 1"
expect_out_has "App newone successfully installed and config updated."
expect_log_has "bench --site frontend install-app newone"

fresh "install-app fails: error, no restart, configuration unchanged"
snapshot
rule docker "*install-app*" 2
run_orvik app install other
expect_status 1
expect_err "Error: bench install-app other failed: exit status 2"
expect_out "Installing app other..."
expect_log_lacks "restart"
expect_unchanged

fresh "docker missing altogether"
snapshot
mv "$FAKE_BIN/docker" "$E2E_ROOT/docker.away"
run_orvik app install other
expect_status 1
expect_err "Warning: bench get-app failed (the app might already exist in bench): exec: \"docker\": executable file not found in \$PATH
Error: bench install-app other failed: exec: \"docker\": executable file not found in \$PATH"
expect_unchanged
mv "$E2E_ROOT/docker.away" "$FAKE_BIN/docker"

fresh "the configuration cannot be saved"
rm compose.yml && mkdir compose.yml
run_orvik app install saver
expect_status 1
expect_err_has "Error: failed to save config: "
expect_out_has "Installing app saver..."
expect_log_lacks "restart"
rmdir compose.yml

fresh "restart fails: a warning, still a success"
rule docker "compose restart *" 1
run_orvik app install restarted
expect_status 0
expect_err "Warning: failed to restart containers: exit status 1"
expect_out_has "App restarted successfully installed and config updated."

fresh "argument count"
run_orvik app install a b c
expect_status 1
expect_err "Error: accepts between 1 and 2 arg(s), received 3"
expect_log ""

e2e_done

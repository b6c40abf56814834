# reset-password, set:hostname and devmode through the real binary against fake docker and
# bench: the exact calls in each routing, dry runs, the configuration file and the registry after
# each change (and unchanged after a failure), and every failure message.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "${ORVIK_SOURCE_DIR:?}/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/site_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/site_lib.sh"

REGISTRY_TOOL="$ORVIK_BUILD_DIR/registry_tool"
REGISTRY="$XDG_CONFIG_HOME/orvik-manager/projects.json"
fake_tool docker
P="$E2E_ROOT/acme"
make_project "$P"
cd "$P" || exit 1
keep_config() { cp "$P/orvik-config.yaml" "$E2E_ROOT/config.before"; }
expect_config_unchanged() { expect_same_file "$P/orvik-config.yaml" "$E2E_ROOT/config.before"; }

for command in "reset-password" "set:hostname http://x" "devmode" "exec ls"; do
  case_ "$command without configuration"
  # shellcheck disable=SC2086
  (cd "$E2E_ROOT" && run_orvik $command && printf '%s\n%s' "$STATUS" "$ERR" >"$E2E_ROOT/.r")
  expect_eq "$(cat "$E2E_ROOT/.r")" "1
Error: no configuration found in the current directory: file does not exist"
done
expect_log ""

# --- reset-password
case_ "reset-password refuses three characters before anything runs"
keep_config
run_orvik reset-password abc
expect_status 1
expect_err "Error: password must be at least 4 characters"
expect_out ""
expect_log ""
expect_config_unchanged

case_ "reset-password with four characters, in the container"
run_orvik reset-password 'ab d'
expect_status 0
expect_out "Resetting Administrator password for site 'frontend'...
Successfully reset Administrator password for site 'frontend' (stored as admin_password in orvik-config.yaml)."
expect_log "$(entry docker @/acme 'compose exec -T backend bench --site frontend set-admin-password ab d')"
expect_eq "$(config_value "$P" admin_password)" "ab d"
expect_eq "$(stat -c %a "$P/orvik-config.yaml")" "600"
expect_eq "$(config_value "$P" company)" "Acme"

case_ "reset-password without an argument generates and records a password"
reset_log
run_orvik reset-password
expect_status 0
generated=$(config_value "$P" admin_password)
if [[ "$generated" =~ ^[0-9a-f]{16}$ ]]; then _pass; else _fail "generated password [$generated]"; fi
expect_log "$(entry docker @/acme "compose exec -T backend bench --site frontend set-admin-password $generated")"
if [[ "$OUT" != *"$generated"* ]]; then _pass; else _fail "the password was printed"; fi

case_ "reset-password: bench fails, configuration unchanged"
reset_log
keep_config
rule docker '*set-admin-password*' 1
run_orvik reset-password new-pass
expect_status 1
expect_err "Error: failed to reset Administrator password: exit status 1"
expect_config_unchanged

case_ "reset-password with bench on PATH and in simulation mode"
reset_log
fake_tool bench
run_orvik reset-password pass-one
MOCK_LOG_PATH=x run_orvik reset-password pass-two
expect_status 0
expect_log "$(entry bench @/acme '--site frontend set-admin-password pass-one'
  entry bench @/acme '--site frontend set-admin-password pass-two')"
expect_eq "$(config_value "$P" admin_password)" "pass-two"
rm "$FAKE_BIN/bench"

case_ "reset-password dry run: nothing runs, the mask is shown, the password is saved"
reset_log
ORVIK_DRY_RUN=1 run_orvik reset-password a-long-secret-password
expect_status 0
expect_out "Resetting Administrator password for site 'frontend'...
[Dry-Run] docker compose exec -T backend bench --site frontend set-admin-password ********
Successfully reset Administrator password for site 'frontend' (stored as admin_password in orvik-config.yaml)."
expect_log ""
expect_eq "$(config_value "$P" admin_password)" "a-long-secret-password"
ORVIK_DRY_RUN=true run_orvik reset-password other-pass
expect_log_has "set-admin-password other-pass"

case_ "reset-password: the configuration cannot be saved"
reset_log
keep_config
mv compose.yml compose.keep && mkdir -p compose.yml/x
run_orvik reset-password save-fails
expect_status 1
expect_err_has "Error: failed to save updated config: "
rm -rf compose.yml && mv compose.keep compose.yml

# --- set:hostname
"$REGISTRY_TOOL" register other /somewhere/other
"$REGISTRY_TOOL" register acme "$P"
"$REGISTRY_TOOL" register acme2 /elsewhere/acme2

# The fake stack runs: docker ps lists the frontend (with the same id before and after "up", as
# when Compose found nothing to recreate).
PS='ps --filter label=com.docker.compose.project=acme --format {{.Label "com.docker.compose.service"}} {{.ID}}'
frontend_runs() { rule docker 'ps --filter label=com.docker.compose.project=acme *' 0 'frontend f1\n'; }

case_ "set:hostname trims, saves config, compose and registry, sets the site and recreates the frontend"
reset_log
frontend_runs
run_orvik set:hostname '  https://erp.acme.test:8443 '
expect_status 0
expect_out "Updating site hostname to 'https://erp.acme.test:8443'...
Restarting frontend container to apply Nginx changes...
Successfully updated hostname to: https://erp.acme.test:8443"
expect_log "$(entry docker @/acme 'compose exec -T backend bench --site frontend set-config host_name https://erp.acme.test:8443'
  entry docker @/acme "$PS"
  entry docker @/acme 'compose up -d --no-deps frontend'
  entry docker @/acme "$PS"
  entry docker @/acme 'compose restart frontend')"
expect_eq "$(config_value "$P" host_name)" "https://erp.acme.test:8443"
hosts=$("$REGISTRY_TOOL" dump | grep -o '"host_name": "[^"]*"' | tr '\n' ' ')
expect_eq "$hosts" '"host_name": "other.localhost" "host_name": "https://erp.acme.test:8443" "host_name": "acme2.localhost" '

case_ "set:hostname refuses an empty value and a scheme in capitals"
reset_log
keep_config
run_orvik set:hostname '   '
expect_status 1
expect_err "Error: hostname cannot be empty"
run_orvik set:hostname 'HTTP://erp.acme.test'
expect_status 1
expect_err "Error: invalid hostname format: must start with 'http://' or 'https://'"
run_orvik set:hostname 'erp.acme.test'
expect_err "Error: invalid hostname format: must start with 'http://' or 'https://'"
expect_log ""
expect_config_unchanged

case_ "set:hostname: bench fails after the files were updated"
rule docker '*set-config host_name*' 1
run_orvik set:hostname http://b.test
expect_status 1
expect_err "Error: failed to update site host_name in container: exit status 1"
expect_eq "$(config_value "$P" host_name)" "http://b.test"
expect_log_lacks "restart"

case_ "set:hostname: a failing recreation is ignored"
reset_log
frontend_runs
rule docker 'compose up -d --no-deps frontend' 1
run_orvik set:hostname http://c.test
expect_status 0
expect_out_has "Successfully updated hostname to: http://c.test"

case_ "set:hostname with the stack down: the site is set, nothing is started"
reset_log
run_orvik set:hostname http://c.test
expect_status 0
expect_out "Updating site hostname to 'http://c.test'...
Successfully updated hostname to: http://c.test"
expect_log "$(entry docker @/acme 'compose exec -T backend bench --site frontend set-config host_name http://c.test'
  entry docker @/acme "$PS")"

case_ "set:hostname dry run: two lines, nothing runs, files still updated"
reset_log
ORVIK_DRY_RUN=1 run_orvik set:hostname http://dry.test
expect_status 0
expect_out "Updating site hostname to 'http://dry.test'...
[Dry-Run] docker compose exec -T backend bench --site frontend set-config host_name http://dry.test
[Dry-Run] docker compose up -d --no-deps frontend
Successfully updated hostname to: http://dry.test"
expect_log ""
expect_eq "$(config_value "$P" host_name)" "http://dry.test"
if "$REGISTRY_TOOL" dump | grep -q '"host_name": "http://dry.test"'; then _pass; else
  _fail "registry not updated"
fi

case_ "set:hostname with bench on PATH and in simulation mode"
reset_log
fake_tool bench
run_orvik set:hostname http://d.test
MOCK_LOG_PATH=x run_orvik set:hostname http://e.test
expect_status 0
expect_log "$(entry bench @/acme '--site frontend set-config host_name http://d.test'
  entry docker @/acme "$PS"
  entry bench @/acme '--site frontend set-config host_name http://e.test'
  entry docker @/acme "$PS")"
rm "$FAKE_BIN/bench"

case_ "set:hostname in an unregistered project leaves the registry alone"
U="$E2E_ROOT/unlisted"
make_project "$U"
cp "$REGISTRY" "$E2E_ROOT/registry.before"
(cd "$U" && run_orvik set:hostname http://u.test && echo "$STATUS" >"$E2E_ROOT/.r")
expect_eq "$(cat "$E2E_ROOT/.r")" "0"
expect_same_file "$REGISTRY" "$E2E_ROOT/registry.before"
expect_eq "$(config_value "$U" host_name)" "http://u.test"

case_ "set:hostname without any registry file creates none"
rm -f "$REGISTRY"
run_orvik set:hostname http://f.test
expect_status 0
expect_no_file "$REGISTRY"

case_ "set:hostname with a damaged registry still succeeds and keeps the file"
printf '{"projects": [' >"$REGISTRY"
run_orvik set:hostname http://g.test
expect_status 0
expect_eq "$(cat "$REGISTRY")" '{"projects": ['
rm -f "$REGISTRY"

case_ "set:hostname: the configuration cannot be saved"
mv compose.yml compose.keep && mkdir -p compose.yml/x
run_orvik set:hostname http://h.test
expect_status 1
expect_err_has "Error: failed to save updated config: "
rm -rf compose.yml && mv compose.keep compose.yml

# --- devmode
case_ "devmode without an argument, on and off"
reset_log
keep_config
run_orvik devmode
expect_status 0
expect_out "Developer mode is now on."
run_orvik devmode off
expect_out "Developer mode is now off."
run_orvik devmode on
expect_log "$(entry docker @/acme 'compose exec -T backend bench set-config -gp developer_mode 1'
  entry docker @/acme 'compose exec -T backend bench set-config -gp developer_mode 0'
  entry docker @/acme 'compose exec -T backend bench set-config -gp developer_mode 1')"
expect_config_unchanged

case_ "devmode refuses anything but on and off"
reset_log
run_orvik devmode ON
expect_status 1
expect_err 'Error: invalid argument: "ON" (expected "on" or "off")'
run_orvik devmode ''
expect_err 'Error: invalid argument: "" (expected "on" or "off")'
expect_log ""

case_ "devmode: bench fails"
rule docker '*developer_mode*' 1
run_orvik devmode off
expect_status 1
expect_err "Error: failed to set developer_mode: exit status 1"

case_ "devmode with bench on PATH and in simulation mode"
reset_log
fake_tool bench
run_orvik devmode off
MOCK_LOG_PATH=x run_orvik devmode
expect_log "$(entry bench @/acme 'set-config -gp developer_mode 0'
  entry bench @/acme 'set-config -gp developer_mode 1')"

cd "$E2E_ROOT" || exit 1
e2e_done

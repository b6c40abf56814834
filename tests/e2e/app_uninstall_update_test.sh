# `orvik app uninstall` and `orvik app update` (alias upgrade) against fake docker and bench: the
# exact commands in each routing mode, the apps list after each change, and every failure.
# shellcheck source=tests/e2e/app_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/app_lib.sh"

new_project uninstall "hrms:https://github.com/frappe/hrms.git, HRMS, tool, hrms, crm"

fresh "uninstall with --force, no bench on PATH: every exact match leaves, order kept"
run_orvik app uninstall ' Hrms ' --force --no-backup
expect_status 0
expect_out "Uninstalling app hrms...
Restarting containers to apply changes...
App hrms successfully uninstalled and config updated."
expect_err ""
expect_log "$(log_line docker compose exec -T backend bench --site frontend uninstall-app hrms --force)" \
  "$(log_line docker compose exec -T backend bench remove-app hrms)" \
  "$(restart_log)"
expect_apps "apps:
    - HRMS
    - tool
    - crm"

fresh "uninstall an app the list lacks: bench still runs, the configuration is still saved"
rm compose.yml
run_orvik app uninstall --no-backup ghost
expect_status 0
expect_log_has "bench --site frontend uninstall-app ghost"
expect_file compose.yml
expect_apps "apps:
    - HRMS
    - tool
    - crm"

fresh "uninstall from a hand-written TXT configuration saves it as YAML"
mkdir -p "$E2E_ROOT/txt" && cd "$E2E_ROOT/txt" || exit 1
printf 'company=Acme\nport=8123\nenvironment=local\napps=tool, other\n' >orvik-config.txt
run_orvik app uninstall --no-backup tool
expect_status 0
expect_no_file orvik-config.txt
expect_apps "apps:
    - other"
cd "$E2E_ROOT/uninstall" || exit 1

fresh "remove-app fails: a warning, the list still changes"
rule docker "*bench remove-app*" 1
run_orvik app uninstall --no-backup tool
expect_status 0
expect_err "Warning: bench remove-app tool failed: exit status 1"
expect_out_has "App tool successfully uninstalled and config updated."
expect_apps "apps:
    - HRMS
    - crm"

fresh "uninstall-app fails: nothing else runs, nothing changes"
snapshot
rule docker "*uninstall-app*" 3
run_orvik app uninstall --no-backup crm
expect_status 1
expect_out "Uninstalling app crm..."
expect_err "Error: bench uninstall-app crm failed: exit status 3"
expect_log "$(log_line docker compose exec -T backend bench --site frontend uninstall-app crm)"
expect_unchanged

fresh "uninstall restart fails: a warning"
rule docker "compose restart *" 1
run_orvik app uninstall --no-backup crm
expect_status 0
expect_err "Warning: failed to restart containers: exit status 1"
expect_out_has "App crm successfully uninstalled and config updated."

fresh "uninstall with bench on PATH"
bench_on_path
run_orvik app uninstall --no-backup HRMS
expect_status 0
expect_log "$(log_line bench --site frontend uninstall-app hrms)" \
  "$(log_line bench remove-app hrms)" \
  "$(restart_log)"
# Only the exact name leaves: the capitalised entry stays.
expect_apps "apps:
    - HRMS"

fresh "uninstall in simulation mode: no restart"
MOCK_LOG_PATH=sim run_orvik app uninstall HRMS --force --no-backup
expect_status 0
expect_out "Uninstalling app hrms...
App hrms successfully uninstalled and config updated."
expect_log "$(log_line bench --site frontend uninstall-app hrms --force)" \
  "$(log_line bench remove-app hrms)"
bench_off_path

fresh "uninstall backs up the site first and names the new files; then the app goes"
BACKUPS=/home/frappe/frappe-bench/sites/frontend/private/backups
rule docker "compose exec -T backend ls -1t $BACKUPS" 0 '20240102_100000-frontend-database.sql.gz\n20240101_090000-frontend-database.sql.gz\n'
run_orvik app uninstall crm
expect_status 0
expect_out "Creating backup for site 'frontend'...
Backup of the current site: $BACKUPS/20240102_100000-frontend-database.sql.gz
Uninstalling app crm...
Restarting containers to apply changes...
App crm successfully uninstalled and config updated."
expect_log "$(log_line docker compose exec backend bench --site frontend backup)" \
  "$(log_line docker compose exec -T backend ls -1t $BACKUPS)" \
  "$(log_line docker compose exec -T backend bench --site frontend uninstall-app crm)" \
  "$(log_line docker compose exec -T backend bench remove-app crm)" \
  "$(restart_log)"

fresh "uninstall: a failed backup stops it before the app's tables are touched"
snapshot
rule docker "compose exec backend bench --site frontend backup" 1 '' 'disk full\n'
run_orvik app uninstall crm
expect_status 1
expect_out "Creating backup for site 'frontend'..."
expect_err "disk full
Error: backup failed: exit status 1"
expect_log "$(log_line docker compose exec backend bench --site frontend backup)"
expect_unchanged

for bad in "" "  "; do
  fresh "uninstall with the empty name [$bad]"
  run_orvik app uninstall "$bad"
  expect_status 1
  expect_out ""
  expect_err "Error: invalid app name"
  expect_log ""
done

new_project update "tool"
snapshot

for verb in update upgrade; do
  fresh "$verb, no bench on PATH: the configuration is left as it was"
  run_orvik app "$verb" ' Tool '
  expect_status 0
  expect_out "Updating app tool...
Restarting containers to apply changes...
App tool successfully updated."
  expect_err ""
  expect_log "$(log_line docker compose exec -T backend bench update --apps tool)" \
    "$(restart_log)"
  expect_unchanged
done

fresh "update of an app the list lacks still runs"
run_orvik app update elsewhere
expect_status 0
expect_log_has "bench update --apps elsewhere"

fresh "update fails"
rule docker "*bench update*" 1
run_orvik app update tool
expect_status 1
expect_out "Updating app tool..."
expect_err "Error: bench update --apps tool failed: exit status 1"
expect_log_lacks "restart"

fresh "update restart fails: a warning"
rule docker "compose restart *" 1
run_orvik app update tool
expect_status 0
expect_err "Warning: failed to restart containers: exit status 1"
expect_out_has "App tool successfully updated."

fresh "update with bench on PATH, then in simulation mode"
bench_on_path
run_orvik app update tool
expect_status 0
expect_log "$(log_line bench update --apps tool)" "$(restart_log)"
: >"$FAKE_LOG"
MOCK_LOG_PATH=sim run_orvik app upgrade tool
expect_status 0
expect_out "Updating app tool...
App tool successfully updated."
expect_log "$(log_line bench update --apps tool)"
bench_off_path
expect_unchanged

fresh "update with the empty name"
run_orvik app update " "
expect_status 1
expect_err "Error: invalid app name"

# Names that are not Python package names never reach bench or the configuration.
for command in uninstall update; do
  for bad in "-x" "../../x" "my app" "9lives"; do
    fresh "$command with the invalid name [$bad]"
    snapshot
    run_orvik app "$command" -- "$bad"
    expect_status 1
    expect_out ""
    expect_err "Error: invalid app name \"$bad\": use letters, digits and \"_\", not starting with a digit"
    expect_log ""
    expect_unchanged
  done
done

fresh "a hand-written configuration listing an invalid app name is refused before anything runs"
mkdir -p "$E2E_ROOT/badlist" && cd "$E2E_ROOT/badlist" || exit 1
printf 'company=Acme\nport=8123\nenvironment=local\napps=tool, ../../x\n' >orvik-config.txt
for command in "app install hrms" "app uninstall tool" "app update tool" "dev create-app tool"; do
  # shellcheck disable=SC2086  # the command words split on purpose
  run_orvik $command
  expect_status 1
  expect_err_has "invalid app name \"../../x\": use letters, digits and \"_\", not starting with a digit"
done
expect_log ""
expect_no_file compose.yml
expect_no_file orvik-config.yaml
cd "$E2E_ROOT/update" || exit 1

fresh "no configuration"
mkdir -p "$E2E_ROOT/empty" && cd "$E2E_ROOT/empty" || exit 1
for command in uninstall update; do
  run_orvik app "$command" tool
  expect_status 1
  expect_out ""
  expect_err "Error: no configuration found: file does not exist"
done
expect_log ""

e2e_done

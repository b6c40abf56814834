# `orvik dev create-app|watch|reload|console` against fake docker, git and bench: the exact
# commands in each routing mode, the git branch fallback, the apps list, and every failure.
# shellcheck source=tests/e2e/app_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/app_lib.sh"

new_project dev "hrms"

fresh "create-app, no bench on PATH: bench interactive in the container, git in the container"
rule docker "compose exec -T backend python -c *" 0 '15\n'
run_orvik dev create-app ' My_App '
expect_status 0
expect_out "Creating custom app my_app...
Setting Git branch of app my_app to default version version-15...
Installing app my_app onto site frontend...
Restarting containers to load the newly created application...
App my_app successfully created, installed, and registered in config."
expect_err ""
expect_log "$(log_line docker compose exec backend bench new-app my_app)" \
  "$(log_line docker "$PROBE_ARGS")" \
  "$(log_line docker compose exec -T backend git -C apps/my_app branch -m version-15)" \
  "$(log_line docker compose exec -T backend bench --site frontend install-app my_app)" \
  "$(restart_log)"
expect_apps "apps:
    - hrms
    - my_app"

fresh "create-app again: the rename fails, checkout creates the branch, the list stays"
snapshot
rule docker "*git -C apps/my_app branch -m *" 128
run_orvik dev create-app my_app
expect_status 0
expect_log "$(log_line docker compose exec backend bench new-app my_app)" \
  "$(log_line docker "$PROBE_ARGS")" \
  "$(log_line docker compose exec -T backend git -C apps/my_app branch -m version-16)" \
  "$(log_line docker compose exec -T backend git -C apps/my_app checkout -b version-16)" \
  "$(log_line docker compose exec -T backend bench --site frontend install-app my_app)" \
  "$(restart_log)"
expect_unchanged

fresh "create-app: both git commands fail, the command goes on"
# (lib.sh's rules need a non-empty standard output text before a standard error text.)
rule docker "*git -C *" 1 'git: trying\n' 'git says no\n'
run_orvik dev create-app second
expect_status 0
expect_err "git says no"$'\n'"git says no"
expect_log_has "checkout -b version-16"
expect_out_has "App second successfully created, installed, and registered in config."
expect_apps "apps:
    - hrms
    - my_app
    - second"

fresh "create-app with bench on PATH: git on this machine in the app folder"
bench_on_path
run_orvik dev create-app HostApp
expect_status 0
expect_log "$(log_line bench new-app hostapp)" \
  "$(log_line docker "$PROBE_ARGS")" \
  "$(log_line git -C apps/hostapp branch -m version-16)" \
  "$(log_line bench --site frontend install-app hostapp)" \
  "$(restart_log)"

fresh "create-app in simulation mode: git in the container, no probe, no restart"
MOCK_LOG_PATH=sim run_orvik dev create-app SimApp
expect_status 0
expect_out "Creating custom app simapp...
Setting Git branch of app simapp to default version version-16...
Installing app simapp onto site frontend...
App simapp successfully created, installed, and registered in config."
expect_log "$(log_line bench new-app simapp)" \
  "$(log_line docker compose exec -T backend git -C apps/simapp branch -m version-16)" \
  "$(log_line bench --site frontend install-app simapp)"
expect_apps "apps:
    - hrms
    - my_app
    - second
    - hostapp
    - simapp"
bench_off_path

fresh "create-app: new-app fails"
snapshot
rule docker "*bench new-app*" 1
run_orvik dev create-app broken
expect_status 1
expect_out "Creating custom app broken..."
expect_err "Error: bench new-app failed: exit status 1"
expect_log "$(log_line docker compose exec backend bench new-app broken)"
expect_unchanged

fresh "create-app: install-app fails, the configuration is not changed"
rule docker "*install-app*" 4
run_orvik dev create-app broken
expect_status 1
expect_err "Error: failed to install app broken onto site: exit status 4"
expect_log_lacks "restart"
expect_unchanged

fresh "create-app: the configuration cannot be saved"
rm compose.yml && mkdir compose.yml
run_orvik dev create-app unsaved
expect_status 1
expect_err_has "Error: failed to save config: "
expect_out_has "Installing app unsaved onto site frontend..."
expect_log_lacks "restart"
rmdir compose.yml

fresh "create-app: restart fails"
rule docker "compose restart *" 1
run_orvik dev create-app restarted
expect_status 0
expect_err "Warning: failed to restart containers: exit status 1"
expect_out_has "App restarted successfully created, installed, and registered in config."

fresh "create-app: empty name"
run_orvik dev create-app "  "
expect_status 1
expect_err "Error: invalid app name"
expect_log ""

# A name that is not a Python package name would make bench create, and git work on, a folder
# outside the apps folder.
for bad in "../../x" "-x" "my app" "1app" "x/y"; do
  fresh "create-app: invalid name [$bad]"
  snapshot
  run_orvik dev create-app -- "$bad"
  expect_status 1
  expect_out ""
  expect_err "Error: invalid app name \"$bad\": use letters, digits and \"_\", not starting with a digit"
  expect_log ""
  expect_unchanged
done

fresh "console"
run_orvik dev console
expect_status 0
expect_out "Opening bench console..."
expect_log "$(log_line docker compose exec backend bench --site frontend console)"

fresh "console with bench on PATH, and its failure returned as it is"
bench_on_path
rule bench "--site frontend console" 2
run_orvik dev console
expect_status 1
expect_err "Error: exit status 2"
expect_log "$(log_line bench --site frontend console)"
bench_off_path

fresh "reload"
run_orvik dev reload
expect_status 0
expect_out "Reloading backend container..."
expect_log "$(log_line docker compose restart backend)"

fresh "reload fails"
rule docker "compose restart backend" 1
run_orvik dev reload
expect_status 1
expect_err "Error: exit status 1"

fresh "watch"
run_orvik dev watch
expect_status 0
expect_out "Starting bench watch..."
expect_log "$(log_line docker compose exec backend bench watch)"

fresh "watch fails; with bench on PATH bench runs here"
bench_on_path
rule bench "watch" 130
run_orvik dev watch
expect_status 1
expect_err "Error: exit status 130"
expect_log "$(log_line bench watch)"
bench_off_path

fresh "outside a project: create-app and console need the configuration, watch and reload do not"
mkdir -p "$E2E_ROOT/empty" && cd "$E2E_ROOT/empty" || exit 1
for command in create-app console; do
  : >"$FAKE_LOG"
  if [ "$command" = create-app ]; then run_orvik dev create-app x; else run_orvik dev console; fi
  expect_status 1
  expect_out ""
  expect_err "Error: no configuration found: file does not exist"
  expect_log ""
done
run_orvik dev reload
expect_status 0
run_orvik dev watch
expect_status 0
expect_log "$(log_line docker compose restart backend)" \
  "$(log_line docker compose exec backend bench watch)"

fresh "the interactive commands get the console's input"
cd "$E2E_ROOT/dev" || exit 1
cat >"$FAKE_BIN/bench" <<'SCRIPT'
#!/bin/bash
printf 'bench\t%s\t%s\n' "$PWD" "$*" >>"$FAKE_LOG"
read -r line && echo "bench read: $line"
SCRIPT
chmod 755 "$FAKE_BIN/bench"
INPUT=$'print(1)\n' run_orvik dev console
expect_status 0
expect_out "Opening bench console...
bench read: print(1)"
bench_off_path

case_ "shellcheck of the app and dev scenarios"
if [ -x /usr/bin/shellcheck ]; then
  if out=$(cd "$ORVIK_SOURCE_DIR" && /usr/bin/shellcheck -x -s bash -S style tests/e2e/app_lib.sh \
    tests/e2e/app_*_test.sh tests/e2e/dev_*_test.sh 2>&1); then
    _pass
  else
    _fail "$out"
  fi
fi

e2e_done

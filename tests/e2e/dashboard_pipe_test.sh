# `orvik dashboard` fed from a pipe: in simulation mode keys come from standard input and its
# end quits with success; the registry file reflects unregistering; a damaged registry stops
# the command before any screen is drawn.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/dashboard_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/dashboard_lib.sh"

install_docker
export MOCK_LOG_PATH="$E2E_ROOT/mock.log"

case_ "input that ends quits and the command succeeds"
write_registry "$PROJECTS"
INPUT="" run_orvik dashboard
expect_status 0
expect_err ""
expect_out_has "ORVIK PROJECTS MANAGER (HUD VIEW)"
expect_out_has "Welcome to ERPNext Projects Manager. Press keys to control projects."
expect_out_has "▸ alpha "
expect_eq "$(wc -l <"$FAKE_LOG")" 0

# Keys read together are handled before the next frame, so only the last outcome is drawn.
case_ "scripted keys: move, start, restart, stop; the outcome before the end"
INPUT="jsjrkkx" run_orvik dashboard
expect_status 0
expect_out_has "Project 'alpha' stopped successfully."
expect_log_has $'docker\t'"$PROJECTS/beta"$'\tcompose up -d'
expect_log_has $'docker\t'"$PROJECTS/gamma"$'\tcompose restart'
expect_log_has $'docker\t'"$PROJECTS/alpha"$'\tcompose down'
expect_eq "$(registry_names | tr '\n' ' ')" "alpha beta gamma "

case_ "unregistering the last project, then quitting with q"
INPUT="jjjdq" run_orvik dashboard
expect_status 0
expect_out_has "Project 'gamma' unregistered from manager list."
expect_out_has "▸ beta "
expect_eq "$(registry_names | tr '\n' ' ')" "alpha beta "
if [ -d "$PROJECTS/gamma" ]; then _pass; else _fail "the project folder was removed"; fi

case_ "no docker: the failure is shown and the dashboard goes on"
rm -f "$FAKE_BIN/docker"
: >"$FAKE_LOG"
INPUT="sj" run_orvik dashboard
expect_status 0
expect_out_has "Error starting 'alpha': exec: \"docker\": executable file not found in \$PATH"
expect_out_has "▸ beta "
install_docker

case_ "empty registry"
printf '{\n  "projects": []\n}' >"$REGISTRY"
INPUT="sxrdjk" run_orvik dashboard
expect_status 0
expect_out_has "No registered projects found. Run 'orvik new <project_dir>' to create one."
expect_eq "$(wc -l <"$FAKE_LOG")" 0

case_ "no registry file at all"
rm -f "$REGISTRY"
INPUT="" run_orvik dashboard
expect_status 0
expect_out_has "No registered projects found."

case_ "a damaged registry fails and stays as it was"
printf '{"projects": [' >"$REGISTRY"
INPUT="q" run_orvik dashboard
expect_status 1
expect_out ""
expect_err_has "Error: failed to load projects registry: "
expect_eq "$(wc -l <<<"$ERR")" 1
expect_eq "$(cat "$REGISTRY")" '{"projects": ['

case_ "a registry of the wrong shape fails the same way"
printf '{"projects": {"name": "alpha"}}' >"$REGISTRY"
run_orvik dashboard
expect_status 1
expect_err_has "Error: failed to load projects registry: json: cannot unmarshal"

case_ "arguments are refused"
write_registry "$PROJECTS"
run_orvik dashboard extra
expect_status 1

e2e_done

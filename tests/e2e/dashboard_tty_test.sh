# `orvik dashboard` in a real pseudo-terminal (tmux): moving, the three Compose actions run in
# each project's folder, the loading state while docker works, unregistering, quitting with the
# terminal restored, the layout following the terminal's size, a long list scrolling at 80x24,
# and ctrl+c or q while docker works.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/dashboard_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/dashboard_lib.sh"

if ! command -v tmux >/dev/null; then
  echo "tmux is not installed"
  exit 77
fi

PANE=dash
# shellcheck source=tests/e2e/tty_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/tty_lib.sh"
trap 'stop_server; rm -f "$DOCKER_HOLD" "$DOCKER_SLEEP"; kill_leftovers; e2e_cleanup' EXIT

# A docker fake or its helper that outlived a failed scenario must not outlive the test.
kill_leftovers() {
  local file
  for file in "$DOCKER_PID" "$HELPER_PID"; do
    [ -s "$file" ] && kill -9 "$(cat "$file")" 2>/dev/null
  done
  return 0
}

# wait_file FILE: polls until FILE holds something.
wait_file() {
  for _ in $(seq 1 200); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# wait_match REGEX: like wait_for, for a line matching the extended regular expression.
wait_match() {
  for _ in $(seq 1 200); do
    SCREEN=$(screen)
    grep -qE -- "$1" <<<"$SCREEN" && return 0
    sleep 0.1
  done
  return 1
}

# wait_log TEXT: polls the command log until it holds TEXT.
wait_log() {
  for _ in $(seq 1 200); do
    grep -qF -- "$1" "$FAKE_LOG" && return 0
    sleep 0.1
  done
  return 1
}

# start_pane WIDTH HEIGHT: a cooked shell with prompt "$ ", our PATH and HOME.
start_pane() {
  open_pane "$1" "$2" "" PATH="$PATH" HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    FAKE_LOG="$FAKE_LOG" FAKE_RULES="$FAKE_RULES"
}

install_docker
write_registry "$PROJECTS"

case_ "move, start, stop, restart, unregister, quit"
start_pane 160 50
tm send-keys -t dash "$ORVIK dashboard; echo \"exit: \$?\"" Enter
expect_screen "ORVIK PROJECTS MANAGER (HUD VIEW)"
expect_screen "▸ alpha "
expect_screen "Welcome to ERPNext Projects Manager. Press keys to control projects."
expect_screen "Quick Help:"
expect_screen "▸ Details: alpha"
expect_screen "Installed Apps: hrms, crm"

tm send-keys -t dash Down
expect_screen "▸ beta "
expect_screen "Installed Apps: (no custom apps)"
# docker is held: the loading form shows, the selection moves, action keys wait.
touch "$DOCKER_HOLD"
tm send-keys -t dash s
expect_screen "LOADING... Starting project 'beta'..."
wait_log $'docker\t'"$PROJECTS/beta"$'\tcompose up -d' || _fail "docker compose up -d did not start"
tm send-keys -t dash j d
expect_screen "▸ gamma "
sleep 0.3  # give an ignored "d" time to show if it would
expect_screen_lacks "unregistered"
expect_screen "LOADING... Starting project 'beta'..."
rm -f "$DOCKER_HOLD"
# The outcome names the project it ran for, not the one now selected.
expect_screen "Project 'beta' started successfully."
expect_screen_lacks "LOADING..."
expect_screen "▸ gamma "

tm send-keys -t dash x
expect_screen "Project 'gamma' stopped successfully."

tm send-keys -t dash k k
expect_screen "▸ alpha "
tm send-keys -t dash r
expect_screen "Project 'alpha' restarted successfully."

# A failing action leaves the project selected and says why.
rule docker "compose restart" 1
tm send-keys -t dash r
expect_screen "Error restarting 'alpha': exit status 1"
expect_screen "▸ alpha "

tm send-keys -t dash d
expect_screen "Project 'alpha' unregistered from manager list."
expect_screen "▸ beta "
expect_screen_lacks "alpha.localhost"
expect_eq "$(registry_names | tr '\n' ' ')" "beta gamma "

# Upper case is another key.
tm send-keys -t dash S
sleep 0.3
expect_screen "Project 'alpha' unregistered from manager list."

tm send-keys -t dash q
expect_screen "exit: 0"
# The last frame stays once, above the prompt.
expect_eq "$(grep -c "ORVIK PROJECTS MANAGER" <<<"$SCREEN")" 1
expect_log_has $'docker\t'"$PROJECTS/beta"$'\tcompose up -d'
expect_log_has $'docker\t'"$PROJECTS/gamma"$'\tcompose down'
expect_log_has $'docker\t'"$PROJECTS/alpha"$'\tcompose restart'
expect_eq "$(wc -l <"$FAKE_LOG")" 4
expect_terminal_restored

case_ "ctrl+c quits; narrow and short terminals keep the table in view"
: >"$FAKE_RULES"
# Short paths: how many lines a folded path takes would depend on the temporary folder's name.
write_registry /srv/erp
start_pane 80 24
tm send-keys -t dash "$ORVIK dashboard; echo \"exit: \$?\"" Enter
expect_screen "▸ alpha "
expect_screen "[s] Start | [x] Stop | [r] Restart | [d] Unregister | [q] Quit"
expect_screen_lacks "Quick Help:"
tm resize-window -t dash -x 80 -y 70
expect_screen "Quick Help:"
# Stacked: the help box starts below the key line.
if [[ "$SCREEN" == *"[q] Quit"*"Quick Help:"* ]]; then _pass; else _fail "help not below:"$'\n'"$SCREEN"; fi
tm resize-window -t dash -x 160 -y 40
# Side by side: the logo's second row beside the title.
if wait_match 'HUD VIEW).*/ ___|'; then _pass; else _fail "not side by side:"$'\n'"$SCREEN"; fi
tm send-keys -t dash C-c
expect_screen "exit: 0"
expect_terminal_restored

case_ "80x24 with twelve projects: the table scrolls to the last one"
: >"$FAKE_RULES"
write_many_registry /srv/erp 12
start_pane 80 24
tm send-keys -t dash "$ORVIK dashboard; echo \"exit: \$?\"" Enter
expect_screen "▸ p01 "
expect_screen "↓ 6 more"
expect_screen "▸ Details: p01"
expect_screen "[s] Start | [x] Stop | [r] Restart | [d] Unregister | [q] Quit"
for _ in $(seq 1 11); do tm send-keys -t dash Down; done
expect_screen "▸ p12 "
expect_screen "↑ 6 more"
expect_screen "▸ Details: p12"
expect_screen_lacks "↓"
expect_screen_lacks "p05 "
expect_screen "[s] Start | [x] Stop | [r] Restart | [d] Unregister | [q] Quit"
tm send-keys -t dash q
expect_screen "exit: 0"
expect_terminal_restored

case_ "ctrl+c while docker works: docker and its helper end, the dashboard quits at once"
write_registry "$PROJECTS"
: >"$FAKE_LOG"
rm -f "$DOCKER_PID" "$HELPER_PID"
touch "$DOCKER_SLEEP"
start_pane 160 50
tm send-keys -t dash "$ORVIK dashboard; echo \"exit: \$?\"" Enter
expect_screen "▸ alpha "
tm send-keys -t dash s
expect_screen "LOADING... Starting project 'alpha'..."
wait_file "$HELPER_PID" || _fail "the fake docker did not start its helper"
tm send-keys -t dash C-c
# Well within the helper's 30 s.
expect_screen "exit: 0"
expect_screen "Error starting 'alpha': signal: interrupt"
if process_gone "$(cat "$DOCKER_PID")"; then _pass; else _fail "the fake docker is still running"; fi
if process_gone "$(cat "$HELPER_PID")"; then _pass; else _fail "docker's helper is still running"; fi
expect_terminal_restored
rm -f "$DOCKER_SLEEP"

case_ "q while docker works: waits for it, shows the outcome, then quits"
: >"$FAKE_LOG"
touch "$DOCKER_HOLD"
start_pane 160 50
tm send-keys -t dash "$ORVIK dashboard; echo \"exit: \$?\"" Enter
expect_screen "▸ alpha "
tm send-keys -t dash x
wait_log $'docker\t'"$PROJECTS/alpha"$'\tcompose down' || _fail "docker compose down did not start"
tm send-keys -t dash q
expect_screen "LOADING... Stopping project 'alpha'... (quitting when done)"
sleep 0.3  # still running: the dashboard must not have ended
expect_screen_lacks "exit: 0"
rm -f "$DOCKER_HOLD"
expect_screen "exit: 0"
# The last frame shows the outcome.
if [[ "$SCREEN" == *"Project 'alpha' stopped successfully."*"exit: 0"* ]]; then _pass; else
  _fail "no outcome in the last frame:"$'\n'"$SCREEN"
fi
expect_screen_lacks "LOADING..."
expect_terminal_restored

e2e_done

# `orvik dashboard` in a real pseudo-terminal (tmux): moving, the three Compose actions run in
# each project's folder, the loading state while docker works, unregistering, quitting with the
# terminal restored, and the layout following the terminal's size.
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
trap 'stop_server; rm -f "$DOCKER_HOLD"; e2e_cleanup' EXIT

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
# docker is held: the loading form shows and other keys wait.
touch "$DOCKER_HOLD"
tm send-keys -t dash s
expect_screen "LOADING... Starting project 'beta'..."
wait_log $'docker\t'"$PROJECTS/beta"$'\tcompose up -d' || _fail "docker compose up -d did not start"
tm send-keys -t dash j d
sleep 0.3  # nothing must change while docker runs; give ignored keys time to show if they would
expect_screen "▸ beta "
expect_screen_lacks "unregistered"
rm -f "$DOCKER_HOLD"
expect_screen "Project 'beta' started successfully."
expect_screen_lacks "LOADING..."

tm send-keys -t dash j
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

e2e_done

# ctrl+z in a real pseudo-terminal (tmux): the wizard and the dashboard stop as shell jobs with
# the terminal handed back sane, and `fg` draws them again below the shell's lines, still
# answering keys; a stop sent from outside (SIGTSTP, or SIGSTOP and SIGCONT) ends the same way.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/dashboard_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/dashboard_lib.sh"

command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

WORK="$E2E_ROOT/work"
mkdir -p "$WORK"
PANE=susp
# shellcheck source=tests/e2e/tty_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/tty_lib.sh"
trap 'stop_server; e2e_cleanup' EXIT

keys() { tm send-keys -t "$PANE" "$@"; }
run_in_pane() {
  keys -l "$1"
  keys Enter
}

# The stopped job is listed by the shell, whose terminal has line editing, echo and signal keys
# again; then the screen is cleared, so whatever shows after `fg` was drawn anew.
expect_stopped_and_sane() {
  expect_screen "Stopped"
  keys -l "echo \"tty: \$(stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|isig)' | sort | tr '\\n' ' ')\""
  keys Enter
  if wait_for "tty: echo icanon isig"; then _pass; else _fail "terminal not sane while stopped:"$'\n'"$SCREEN"; fi
  keys -l "printf '\\033[H\\033[2J'"
  keys Enter
  for _ in $(seq 1 100); do
    [[ "$(screen)" != *"tty: "* ]] && break
    sleep 0.1
  done
}

# expect_below_fg TEXT: TEXT shows below the shell's `fg` line.
expect_below_fg() {
  for _ in $(seq 1 200); do
    SCREEN=$(screen)
    [[ "$SCREEN" == *'$ fg'*"$1"* ]] && { _pass; return; }
    sleep 0.1
  done
  _fail "[$1] not drawn below fg:"$'\n'"$SCREEN"
}

# expect_redrawn_below_fg TEXT TITLE: the frame drawn anew below `fg`, once on the screen.
expect_redrawn_below_fg() {
  expect_below_fg "$1"
  expect_eq "$(grep -c -- "$2" <<<"$SCREEN")" 1
}

# The pid of the program the pane's shell runs.
program_pid() { ps -o pid= --ppid "$(tm display-message -p -t "$PANE" '#{pane_pid}')" | tr -d ' '; }

# Typed only once the program has ended: keys that reach it while it quits are its own input,
# not the shell's.
expect_exit_status() {
  for _ in $(seq 1 200); do
    [ -z "$(program_pid)" ] && break
    sleep 0.1
  done
  run_in_pane 'echo "status: $?"'
  expect_screen "status: $1"
}

case_ "wizard: ctrl+z, fg, typing goes on, ctrl+c"
open_pane 120 60 "$WORK"
run_in_pane "'$ORVIK' new shop"
expect_screen "Company Name"
keys C-u
keys -l "Acme"
expect_screen "> Acme"
keys C-z
expect_stopped_and_sane
expect_screen_lacks "Acme"
run_in_pane "fg"
expect_redrawn_below_fg "> Acme" "Company Name"
keys -l "X"
expect_screen "> AcmeX"
keys C-c
expect_screen $'\ngoodbye'
expect_exit_status 0
expect_terminal_restored
expect_no_file "$WORK/shop"

install_docker
write_registry "$PROJECTS"
dashboard_pane() {
  open_pane 160 50 "" PATH="$PATH" HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    FAKE_LOG="$FAKE_LOG" FAKE_RULES="$FAKE_RULES"
  run_in_pane "'$ORVIK' dashboard"
  expect_screen "▸ alpha "
}

case_ "dashboard: ctrl+z, fg, j moves, q quits"
dashboard_pane
keys C-z
expect_stopped_and_sane
run_in_pane "fg"
expect_redrawn_below_fg "▸ alpha " "ORVIK PROJECTS MANAGER"
keys j
expect_screen "▸ beta "
keys q
expect_exit_status 0
expect_terminal_restored

case_ "dashboard: SIGTSTP from outside suspends the same way"
dashboard_pane
kill -TSTP "$(program_pid)"
expect_stopped_and_sane
run_in_pane "fg"
expect_redrawn_below_fg "▸ alpha " "ORVIK PROJECTS MANAGER"
keys j
expect_screen "▸ beta "
keys q
expect_exit_status 0
expect_terminal_restored

case_ "dashboard: SIGSTOP and fg take the terminal back"
dashboard_pane
kill -STOP "$(program_pid)"
expect_screen "Stopped"
run_in_pane "fg"
# The old frame stays above the shell's lines; the new one is drawn below them, and raw mode is
# back: one key moves at once.
expect_below_fg "▸ alpha "
keys j
expect_screen "▸ beta "
keys q
expect_exit_status 0
expect_terminal_restored

e2e_done

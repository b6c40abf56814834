# Scenarios in a real pseudo-terminal (tmux). The caller sets PANE (the session's name) and ends
# with `trap 'stop_server; ...; e2e_cleanup' EXIT`. Each pane gets its own tmux server: a server
# being killed cannot take a new session at once.
# shellcheck shell=bash

PANE_COUNT=0
SOCKET=""
tm() { tmux -L "$SOCKET" -f /dev/null "$@"; }
stop_server() { if [ -n "$SOCKET" ]; then tm kill-server 2>/dev/null; fi; }

screen() { tm capture-pane -p -t "$PANE"; }

# wait_for TEXT: polls the screen until TEXT shows (up to ~20 s; the machine may be busy); SCREEN
# holds the last capture.
wait_for() {
  for _ in $(seq 1 200); do
    SCREEN=$(screen)
    [[ "$SCREEN" == *"$1"* ]] && return 0
    sleep 0.1
  done
  return 1
}

expect_screen() {
  if wait_for "$1"; then _pass; else _fail "screen lacks [$1]:"$'\n'"$SCREEN"; fi
}

# The screen as it is now must not show TEXT.
expect_screen_lacks() {
  SCREEN=$(screen)
  if [[ "$SCREEN" == *"$1"* ]]; then _fail "screen shows [$1]:"$'\n'"$SCREEN"; else _pass; fi
}

# open_pane WIDTH HEIGHT DIR [NAME=value...]: a fresh server with a cooked bash whose prompt is
# "$ ", started in DIR (or here, when DIR is empty) with the given environment entries added.
open_pane() {
  local width=$1 height=$2 dir=$3
  shift 3
  stop_server
  PANE_COUNT=$((PANE_COUNT + 1))
  SOCKET="orvik-$PANE-$$-$PANE_COUNT"
  local entries="" entry
  for entry in "$@"; do entries+=" ${entry%%=*}='${entry#*=}'"; done
  tm new-session -d -x "$width" -y "$height" -s "$PANE" ${dir:+-c "$dir"} \
    "env PS1='$ '$entries bash --norc --noprofile"
  wait_for '$' || _fail "the shell did not start"
}

# Once the program has ended: line editing, echo and signal keys are back (a raw terminal would
# show "-echo -icanon -isig").
expect_terminal_restored() {
  tm send-keys -t "$PANE" -l "clear; echo \"tty: \$(stty -a | tr ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo|isig)' | sort | tr '\\n' ' ')\""
  tm send-keys -t "$PANE" Enter
  if wait_for "tty: echo icanon isig"; then _pass; else _fail "terminal not restored:"$'\n'"$SCREEN"; fi
}

#!/bin/bash
# The dashboard's stop, start and restart keys, in a real pseudo-terminal (tmux), on a provisioned
# project that `orvik new` registered: each action acts on the real stack in the project's folder
# and the status line says how it went.
# shellcheck source=tests/integration/lib.sh
source "$(dirname "$0")/lib.sh"

if ! command -v tmux >/dev/null; then
  echo "SKIPPED: tmux is not installed"
  exit 77
fi
PANE=dash
# tmux keeps its socket under TMUX_TMPDIR: inside the scenario's temporary folder.
export TMUX_TMPDIR=$IT_ROOT
# shellcheck source=tests/e2e/tty_lib.sh
source "$IT_SOURCE_DIR/tests/e2e/tty_lib.sh"
trap 'stop_server; it_cleanup' EXIT

new_project dash --production
run_orvik "$PROJECT" run
[ "$STATUS" -eq 0 ] || { _fail "orvik run failed: $OUT"; exit 1; }
stack=$(basename "$PROJECT")

containers() { docker ps -aq --filter "label=com.docker.compose.project=$stack"; }
running() { docker ps -q --filter "label=com.docker.compose.project=$stack" --filter "label=com.docker.compose.service=$1"; }
started_at() { docker inspect -f '{{.State.StartedAt}}' "$(running "$1")" 2>/dev/null; }
# screen_shows TEXT: the screen holds TEXT now (for wait_until; Compose may take a while).
screen_shows() {
  SCREEN=$(screen)
  [[ "$SCREEN" == *"$1"* ]]
}
expect_screen_within() {
  if wait_until "$1" screen_shows "$2"; then _pass; else _fail "screen lacks [$2]:"$'\n'"$(screen)"; fi
}

case_ "the dashboard lists the registered project"
open_pane 160 50 "" HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" XDG_DATA_HOME="$XDG_DATA_HOME" \
  XDG_CACHE_HOME="$XDG_CACHE_HOME" DOCKER_CONFIG="$DOCKER_CONFIG"
tm send-keys -t "$PANE" -l "PATH='$IT_BIN' '$ORVIK' dashboard; echo \"exit: \$?\""
tm send-keys -t "$PANE" Enter
expect_screen "ORVIK PROJECTS MANAGER (HUD VIEW)"
expect_screen "▸ $stack "
expect_screen "▸ Details: $stack"

case_ "x stops the stack"
tm send-keys -t "$PANE" x
expect_screen_within 120 "Project '$stack' stopped successfully."
expect_eq "$(containers)" "" "containers after x"

case_ "s starts the stack"
tm send-keys -t "$PANE" s
expect_screen_within 180 "Project '$stack' started successfully."
for service in backend frontend mariadb; do
  if [ -n "$(running "$service")" ]; then _pass; else _fail "$service is not running after s"; fi
done
wait_until 90 http_ok /app/home || _fail "the frontend does not answer after s: $HTTP_STATUS"

case_ "r restarts the stack"
backend_id=$(running backend)
backend_started=$(started_at backend)
frontend_started=$(started_at frontend)
tm send-keys -t "$PANE" r
expect_screen_within 180 "Project '$stack' restarted successfully."
expect_eq "$(running backend)" "$backend_id" "backend container after r"
if [ "$(started_at backend)" != "$backend_started" ]; then _pass; else _fail "backend not restarted"; fi
if [ "$(started_at frontend)" != "$frontend_started" ]; then _pass; else _fail "frontend not restarted"; fi
wait_until 90 http_ok /app/home || _fail "the frontend does not answer after r: $HTTP_STATUS"

case_ "q quits"
tm send-keys -t "$PANE" q
expect_screen "exit: 0"
expect_terminal_restored

it_done

# Shared by the app_* and dev_* scenarios: a project made with the real configuration code, fake
# docker/git (and bench on demand), and exact comparisons of the command log and the apps list.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

fake_tool docker
fake_tool git

# The framework-version probe and the restart after an app change, as docker's arguments.
# shellcheck disable=SC2034  # used by the scenarios that source this file
PROBE_ARGS="compose exec -T backend python -c import frappe; print(frappe.__version__.split('.')[0])"
APP_SERVICES=(backend websocket queue-short queue-long scheduler frontend)

# The fake stack runs: docker ps lists one container per service of the project (the same ids
# before and after "up", as when Compose found nothing to recreate).
running_stack() {
  local service lines=""
  for service in "${APP_SERVICES[@]}" mariadb; do lines+="$service id-$service\\n"; done
  rule docker "ps --filter label=com.docker.compose.project=*" 0 "$lines"
}

# restart_log: the log lines of bringing the app services to the compose file in the current
# folder: docker ps, compose up of the running ones, docker ps again, then the restart of those
# that Compose left as they were (here all of them).
restart_log() {
  local ps name
  name=$(basename "$PWD")
  ps="ps --filter label=com.docker.compose.project=${name,,}"
  ps+=' --format {{.Label "com.docker.compose.service"}} {{.ID}}'
  log_line docker "$ps"; echo
  log_line docker compose up -d --no-deps "${APP_SERVICES[@]}"; echo
  log_line docker "$ps"; echo
  log_line docker compose restart "${APP_SERVICES[@]}"
}

bench_on_path() { fake_tool bench; }
bench_off_path() { rm -f "$FAKE_BIN/bench"; }

# new_project NAME [APPS]: a project folder with the given "apps=" value, saved as
# orvik-config.yaml and compose.yml by the real configuration code; becomes the current folder.
new_project() {
  local dir="$E2E_ROOT/$1"
  mkdir -p "$dir"
  printf 'company=Acme\nport=8123\nenvironment=local\napps=%s\n' "${2:-}" >"$dir/orvik-config.txt"
  "$ORVIK_BUILD_DIR/config_tool" save "$dir" >/dev/null || { _fail "config_tool save $dir"; return 1; }
  cd "$dir" || return 1
}

# fresh CASE-NAME: names the case and forgets the commands and rules of the previous one.
fresh() {
  case_ "$@"
  : >"$FAKE_LOG"
  : >"$FAKE_RULES"
  running_stack
}

# log_line TOOL ARGS...: the log line of a command run in the current folder.
log_line() {
  local tool=$1
  shift
  printf '%s\t%s\t%s' "$tool" "$PWD" "$*"
}

# expect_log LINE...: the command log is exactly these lines, in this order.
expect_log() {
  local want got
  want=$(printf '%s\n' "$@")
  got=$(cat "$FAKE_LOG")
  if [ "$got" = "$want" ]; then _pass; else _fail "command log:"$'\n'"$got"$'\n'"want:"$'\n'"$want"; fi
}

# The apps section of the current project's orvik-config.yaml, from its "apps:" line on.
config_apps() { awk '/^apps:/ { f = 1; print; next } /^[^ ]/ { f = 0 } f' orvik-config.yaml; }
expect_apps() { expect_eq "$(config_apps)" "$1"; }

# snapshot / expect_unchanged: the configuration and compose files byte for byte.
snapshot() { SNAPSHOT=$(cat orvik-config.yaml compose.yml | md5sum); }
expect_unchanged() { expect_eq "$(cat orvik-config.yaml compose.yml | md5sum)" "$SNAPSHOT"; }

# store_token TOKEN: the token file as `github login` writes it, for the key of this scenario's
# machine and user names.
export COMPUTERNAME=buildbox USERNAME=dev
store_token() {
  /usr/bin/python3 -c '
import sys
token, key = sys.argv[1].encode(), sys.argv[2].encode()
sys.stdout.write(bytes(b ^ key[i % len(key)] for i, b in enumerate(token)).hex())
' "$1" "$COMPUTERNAME$USERNAME" >"$HOME/.orvik_github_token"
  chmod 600 "$HOME/.orvik_github_token"
}
forget_token() { rm -f "$HOME/.orvik_github_token"; }

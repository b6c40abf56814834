# Shared helpers for the integration scenarios: the real binary drives real stacks on the Docker
# engine that setup.sh prepared, against the stand-in images.
#
# Each scenario gets a temporary root with its own HOME, a private bin folder holding only a link
# to docker (the tool's whole search path), projects made with the real `orvik new`, each with a
# free port and a folder name no other scenario uses (Compose names the stack after it). The exit
# trap takes every stack down with its volumes, also when the scenario fails, and then prints the
# commands' output and the containers' logs.
# shellcheck shell=bash
set -u

ORVIK="${ORVIK_BINARY:?ORVIK_BINARY must point at the built orvik}"
IT_SOURCE_DIR=${ORVIK_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
IT_BUILD_DIR=${ORVIK_BUILD_DIR:-$IT_SOURCE_DIR/build}
IT_STATE=$IT_BUILD_DIR/integration
IT_STARTED=$SECONDS

# The tier's readiness, as setup.sh left it: skipped (77 to ctest) or failed, never silently passed.
if [ ! -f "$IT_STATE/status" ]; then
  echo "SKIPPED: the integration setup has not run (tests/integration/setup.sh)"
  exit 77
fi
IFS=$'\t' read -r IT_STATUS IT_REASON <"$IT_STATE/status"
case $IT_STATUS in
  ready) IT_IMAGE=$IT_REASON ;;
  skip) echo "SKIPPED: $IT_REASON"; exit 77 ;;
  *) echo "FAIL: the integration setup failed: $IT_REASON"; exit 1 ;;
esac

IT_DOCKER=$(command -v docker) || { echo "FAIL: docker is not on PATH"; exit 1; }
# The Compose plug-in (or the shim over Compose 1.29) that setup.sh chose, found through a
# configuration folder of the tier's own whatever HOME is.
export DOCKER_CONFIG=$IT_STATE/docker-config
IT_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/orvik-it.XXXXXX")
export HOME="$IT_ROOT/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
IT_BIN="$IT_ROOT/bin"
IT_LOG="$IT_ROOT/commands.log"
mkdir -p "$HOME" "$IT_BIN"
ln -s "$IT_DOCKER" "$IT_BIN/docker"
: >"$IT_LOG"
# The project image under a name of the tier's own, so a real project image is never shadowed.
export ORVIK_DEFAULT_IMAGE=${IT_IMAGE%:*}
unset MOCK_LOG_PATH ORVIK_DRY_RUN COLORTERM NO_COLOR
IT_FAILED=0
IT_PASSED=0
IT_PROJECTS=()

# Compose names a stack after its folder; these names are lower-case letters and digits only, so
# the stack's name is the folder's name itself.
it_unique_name() { printf '%s%s' "$1" "$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')"; }

# compose DIR ARGS...: `docker compose ARGS` in the project folder DIR (the scenario's own calls).
compose() {
  local dir=$1
  shift
  (cd "$dir" && docker compose "$@")
}

# Removes whatever carries the stack's Compose label, in case `down` could not (a compose file the
# scenario broke, a container the stack no longer names).
it_remove_leftovers() {
  local project=$1 filter="label=com.docker.compose.project=$1"
  docker ps -aq --filter "$filter" | xargs -r docker rm -f >/dev/null 2>&1
  docker volume ls -q --filter "$filter" | xargs -r docker volume rm -f >/dev/null 2>&1
  docker network ls -q --filter "$filter" | xargs -r docker network rm >/dev/null 2>&1
  docker volume ls -q --filter "name=^${project}_" | xargs -r docker volume rm -f >/dev/null 2>&1
  return 0
}

# The image declares its bench folders as volumes, so a container that mounts no named volume on
# one of them (the frontend has no logs volume) gets an anonymous one, which `down` without -v
# (`orvik stop`) leaves behind. Their names are noted after every command, to be removed at the end.
it_note_anonymous_volumes() {
  local dir
  for dir in "${IT_PROJECTS[@]}"; do
    docker ps -aq --filter "label=com.docker.compose.project=$(basename "$dir")" |
      xargs -r docker inspect -f '{{range .Mounts}}{{if eq .Type "volume"}}{{.Name}}{{"\n"}}{{end}}{{end}}' 2>/dev/null |
      grep -E '^[0-9a-f]{64}$' >>"$IT_ROOT/anonymous-volumes"
  done
  return 0
}

it_cleanup() {
  local dir project report="$IT_ROOT/.failure-report"
  # Cleaning up must not stop half-way because nobody reads our output any more.
  trap '' PIPE
  if [ "$IT_FAILED" -ne 0 ]; then
    {
      echo "--- command log:"
      cat "$IT_LOG"
      for dir in "${IT_PROJECTS[@]}"; do
        [ -f "$dir/compose.yml" ] || continue
        echo "--- containers of $(basename "$dir"):"
        compose "$dir" ps 2>&1
        echo "--- container logs of $(basename "$dir") (last lines each):"
        compose "$dir" logs --no-color --tail 30 2>&1
      done
    } >"$report" 2>&1
  fi
  it_note_anonymous_volumes
  for dir in "${IT_PROJECTS[@]}"; do
    project=$(basename "$dir")
    [ -f "$dir/compose.yml" ] && compose "$dir" down -v --remove-orphans -t 2 >/dev/null 2>&1
    it_remove_leftovers "$project"
  done
  sort -u "$IT_ROOT/anonymous-volumes" 2>/dev/null | xargs -r docker volume rm -f >/dev/null 2>&1
  [ -f "$report" ] && cat "$report"
  # Files written by the containers' user (a bind-mounted apps folder) may not be ours to delete.
  rm -rf "$IT_ROOT" 2>/dev/null ||
    docker run --rm -v "$IT_ROOT:/gone" --entrypoint rm orvik-standin/debian:bookworm -rf \
      /gone/ >/dev/null 2>&1
  rm -rf "$IT_ROOT" 2>/dev/null
  echo "--- $(basename "$0"): $((SECONDS - IT_STARTED)) s"
}
trap it_cleanup EXIT
# A scenario stopped from outside still takes its stacks down.
trap 'exit 130' INT
trap 'exit 143' TERM

# free_port: a TCP port on 127.0.0.1 that nothing listens on right now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# run_orvik DIR ARGS...: runs the binary in DIR with only the private bin folder on its search
# path; sets OUT (stdout and stderr together, in order) and STATUS. Standard input is empty
# unless INPUT is set. Everything is appended to the command log.
run_orvik() {
  local dir=$1 out_file="$IT_ROOT/.out" started=$SECONDS
  shift
  printf '=== [%s] (cd %q && orvik%s)\n' "$CASE" "$dir" "$(printf ' %q' "$@")" >>"$IT_LOG"
  if [ -n "${INPUT+x}" ]; then
    (cd "$dir" && printf '%s' "$INPUT" | timeout 900 env PATH="$IT_BIN" "$ORVIK" "$@") >"$out_file" 2>&1
  else
    (cd "$dir" && timeout 900 env PATH="$IT_BIN" "$ORVIK" "$@" </dev/null) >"$out_file" 2>&1
  fi
  STATUS=$?
  OUT=$(cat "$out_file")
  {
    cat "$out_file"
    echo "=== status $STATUS after $((SECONDS - started)) s"
  } >>"$IT_LOG"
  it_note_anonymous_volumes
}

# new_project PREFIX FLAGS...: `orvik new` of a fresh folder with a free port; sets PROJECT (the
# folder) and PORT. FLAGS name the layout (--production, --local, ...) and anything else.
new_project() {
  local prefix=$1
  shift
  new_project_at "$IT_ROOT/$(it_unique_name "$prefix")" "$@"
}

# new_project_at FOLDER FLAGS...: the same for a given folder (its base name names the stack).
new_project_at() {
  PROJECT=$1
  shift
  PORT=$(free_port)
  IT_PROJECTS+=("$PROJECT")
  mkdir -p "$(dirname "$PROJECT")"
  run_orvik "$(dirname "$PROJECT")" new "$PROJECT" --name "Integration Co" --port "$PORT" \
    --admin-password admin-secret "$@"
  if [ "$STATUS" -ne 0 ] || [ ! -f "$PROJECT/orvik-config.yaml" ]; then
    _fail "orvik new failed ($STATUS): $OUT"
    exit 1
  fi
}

# config_value KEY: a top-level value of the project's orvik-config.yaml.
config_value() {
  sed -n "s/^$1: *//p" "$PROJECT/orvik-config.yaml" | tr -d '"'
}

# wait_until SECONDS COMMAND...: polls COMMAND every half second; false when time runs out.
wait_until() {
  local limit=$1 end
  shift
  end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.5
  done
}

# http PATH [CURL ARGS...]: a request to the project's published port on 127.0.0.1; sets
# HTTP_STATUS, HTTP_BODY and HTTP_HEADERS.
http() {
  local path=$1
  shift
  HTTP_STATUS=$(curl -sS --noproxy '*' --max-time 20 -o "$IT_ROOT/.body" -D "$IT_ROOT/.headers" \
    -w '%{http_code}' "$@" "http://127.0.0.1:$PORT$path" 2>"$IT_ROOT/.curl-err") ||
    HTTP_STATUS="curl failed: $(cat "$IT_ROOT/.curl-err")"
  # shellcheck disable=SC2034 # read by the scenarios
  HTTP_BODY=$(cat "$IT_ROOT/.body" 2>/dev/null)
  # shellcheck disable=SC2034 # read by the scenarios
  HTTP_HEADERS=$(tr -d '\r' <"$IT_ROOT/.headers" 2>/dev/null)
}

# http_ok PATH: the frontend answers PATH with 200 (for wait_until).
http_ok() {
  http "$1"
  [ "$HTTP_STATUS" = 200 ]
}

# backend_exec ARGS...: runs a program in the project's backend container, without a terminal.
backend_exec() { compose "$PROJECT" exec -T backend "$@"; }

# site_sql SQL: runs SQL in the site's database as the site's own user; prints the rows.
site_sql() {
  backend_exec python3 -c '
import json, subprocess, sys
common = json.load(open("sites/common_site_config.json"))
site = json.load(open("sites/frontend/site_config.json"))
sys.exit(subprocess.run(["mariadb", "-N", "-B", "-h", common.get("db_host", "mariadb"),
    "-u", site["db_name"], "--password=" + site["db_password"], site["db_name"],
    "-e", sys.argv[1]]).returncode)' "$1"
}

# bench_log: the stand-in bench's log of calls, one JSON list of arguments a line.
bench_log() { backend_exec cat sites/bench.log; }

_fail() {
  IT_FAILED=$((IT_FAILED + 1))
  echo "FAIL [$CASE]: $*"
}
_pass() { IT_PASSED=$((IT_PASSED + 1)); }

CASE="setup"
case_() {
  CASE="$*"
  echo "--- $CASE ($((SECONDS - IT_STARTED)) s)"
}

expect_status() { if [ "$STATUS" -eq "$1" ]; then _pass; else _fail "status $STATUS, want $1; output:"$'\n'"$OUT"; fi; }
expect_out_has() { if [[ "$OUT" == *"$1"* ]]; then _pass; else _fail "output lacks [$1]:"$'\n'"$OUT"; fi; }
expect_out_lacks() { if [[ "$OUT" == *"$1"* ]]; then _fail "output has [$1]:"$'\n'"$OUT"; else _pass; fi; }
expect_eq() { if [ "$1" = "$2" ]; then _pass; else _fail "${3:-value}: got [$1], want [$2]"; fi; }
expect_has() { if [[ "$1" == *"$2"* ]]; then _pass; else _fail "${3:-text} lacks [$2]:"$'\n'"$1"; fi; }
expect_lacks() { if [[ "$1" == *"$2"* ]]; then _fail "${3:-text} has [$2]:"$'\n'"$1"; else _pass; fi; }
expect_file() { if [ -e "$1" ]; then _pass; else _fail "missing file $1"; fi; }
expect_no_file() { if [ -e "$1" ]; then _fail "unexpected file $1"; else _pass; fi; }

# json_field JSON PYTHON-EXPRESSION: evaluates the expression on the parsed JSON `v`.
json_field() {
  python3 -c 'import json, sys; v = json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$1" "$2" \
    2>/dev/null
}

# Ends the scenario with its closing line and a matching exit status.
it_done() {
  echo "$IT_PASSED passed, $IT_FAILED failed"
  [ "$IT_FAILED" -eq 0 ]
}

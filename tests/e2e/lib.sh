# Shared helpers for end-to-end scenarios: a temporary HOME, fake tools on PATH that log their
# argv and cwd, and assertions on the real binary's stdout, stderr and exit status.
# shellcheck shell=bash
set -u

ORVIK="${ORVIK_BINARY:?ORVIK_BINARY must point at the built orvik}"
E2E_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/orvik-e2e.XXXXXX")
export HOME="$E2E_ROOT/home"
export XDG_CONFIG_HOME="$HOME/.config"
# Temporary files of the tool and the fakes stay inside the scenario folder too, and so do the
# sockets of the tmux servers that the terminal scenarios start.
export TMPDIR="$E2E_ROOT/tmp"
export TMUX_TMPDIR="$E2E_ROOT"
FAKE_BIN="$E2E_ROOT/bin"
export FAKE_LOG="$E2E_ROOT/commands.log"
export FAKE_RULES="$E2E_ROOT/rules"
mkdir -p "$HOME" "$FAKE_BIN" "$TMPDIR"
: >"$FAKE_LOG"
: >"$FAKE_RULES"

# link_tools NAME...: links the system's NAME into the scenario's bin folder. Never used for the
# programs the tool drives (docker, bench, git, mysqladmin): those are fakes or absent.
link_tools() {
  local tool found
  for tool in "$@"; do
    found=$(PATH=/usr/bin:/bin:/usr/sbin:/sbin type -P "$tool") || {
      echo "link_tools: $tool is not installed"
      exit 1
    }
    ln -sfn "$found" "$FAKE_BIN/$tool"
  done
}
# The scenario, the tool and the fakes all see one PATH: our bin folder alone, with fakes and
# links to the few system tools the scripts use. A docker, bench or git installed on this
# machine can never be reached, nor written next to.
link_tools bash sh cat cp mv rm mkdir rmdir ln ls chmod touch basename dirname grep sed awk tr \
  head tail cut sort uniq wc sleep env mktemp find stat diff cmp tee od xargs seq id date \
  python3 readlink realpath timeout kill ps gzip tar tmux stty printf echo uname sha256sum \
  envsubst true false
export PATH="$FAKE_BIN"
unset MOCK_LOG_PATH ORVIK_DRY_RUN COLORTERM NO_COLOR
E2E_FAILED=0
E2E_PASSED=0

e2e_cleanup() {
  if [ "$E2E_FAILED" -ne 0 ]; then
    echo "--- scenario folder kept: $E2E_ROOT"
    echo "--- command log:"; cat "$FAKE_LOG"
  else
    rm -rf "$E2E_ROOT"
  fi
}
trap e2e_cleanup EXIT

# start_http_server ARGS...: starts tests/support/http_server.py on 127.0.0.1 with ARGS, sets PORT
# and stops the server when the scenario ends; a server that does not come up ends the scenario.
# Its stderr goes to a file, so a server that outlived us could not hold ctest's pipe open.
start_http_server() {
  /usr/bin/python3 "$ORVIK_SOURCE_DIR/tests/support/http_server.py" "$@" \
    >"$E2E_ROOT/port" 2>"$E2E_ROOT/server.err" &
  SERVER_PID=$!
  trap 'kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; e2e_cleanup' EXIT
  for _ in $(seq 100); do
    [ -s "$E2E_ROOT/port" ] && break
    sleep 0.1
  done
  PORT=$(head -n 1 "$E2E_ROOT/port")
  [ -n "$PORT" ] || { echo "the test server did not start"; cat "$E2E_ROOT/server.err"; exit 1; }
}

# fake_tool NAME: installs a fake executable that appends "NAME<TAB>cwd<TAB>arg1 arg2 ..." to
# $FAKE_LOG and answers from $FAKE_RULES. A rule line holds five fields separated by the unit
# separator (0x1f, not white space, so empty fields survive `read`):
#   NAME argv-glob exit-status stdout-text stderr-text
# (first match wins; texts may use printf escapes such as \n). Without a match: status 0.
fake_tool() {
  local name=$1
  rm -f "$FAKE_BIN/$name"
  cat >"$FAKE_BIN/$name" <<'SCRIPT'
#!/bin/bash
name=$(basename "$0")
printf '%s\t%s\t%s\n' "$name" "$PWD" "$*" >>"$FAKE_LOG"
while IFS=$'\x1f' read -r rname pattern status out err; do
  [ "$rname" = "$name" ] || continue
  # shellcheck disable=SC2053
  if [[ "$*" == $pattern ]]; then
    [ -n "$out" ] && printf "$out"
    [ -n "$err" ] && printf "$err" >&2
    exit "${status:-0}"
  fi
done <"$FAKE_RULES"
exit 0
SCRIPT
  chmod 755 "$FAKE_BIN/$name"
}

# rule NAME GLOB STATUS [STDOUT] [STDERR]
rule() { printf '%s\x1f%s\x1f%s\x1f%s\x1f%s\n' "$1" "$2" "$3" "${4:-}" "${5:-}" >>"$FAKE_RULES"; }

# run_orvik ARGS...: runs the binary; sets OUT, ERR, STATUS. Standard input is empty unless
# INPUT is set.
run_orvik() {
  local out_file="$E2E_ROOT/.out" err_file="$E2E_ROOT/.err"
  if [ -n "${INPUT+x}" ]; then
    printf '%s' "$INPUT" | "$ORVIK" "$@" >"$out_file" 2>"$err_file"
  else
    "$ORVIK" "$@" </dev/null >"$out_file" 2>"$err_file"
  fi
  STATUS=$?
  OUT=$(cat "$out_file")
  ERR=$(cat "$err_file")
}

_fail() {
  E2E_FAILED=$((E2E_FAILED + 1))
  echo "FAIL [$CASE]: $*"
}
_pass() { E2E_PASSED=$((E2E_PASSED + 1)); }

CASE="setup"
case_() { CASE="$*"; }

expect_status() { if [ "$STATUS" -eq "$1" ]; then _pass; else _fail "status $STATUS, want $1 (stderr: $ERR)"; fi; }
expect_out() { if [ "$OUT" = "$1" ]; then _pass; else _fail "stdout:"$'\n'"$OUT"$'\n'"want:"$'\n'"$1"; fi; }
expect_err() { if [ "$ERR" = "$1" ]; then _pass; else _fail "stderr:"$'\n'"$ERR"$'\n'"want:"$'\n'"$1"; fi; }
expect_out_has() { if [[ "$OUT" == *"$1"* ]]; then _pass; else _fail "stdout lacks [$1]:"$'\n'"$OUT"; fi; }
expect_out_lacks() { if [[ "$OUT" == *"$1"* ]]; then _fail "stdout has [$1]:"$'\n'"$OUT"; else _pass; fi; }
expect_err_has() { if [[ "$ERR" == *"$1"* ]]; then _pass; else _fail "stderr lacks [$1]:"$'\n'"$ERR"; fi; }
expect_log_has() {
  if grep -qF -- "$1" "$FAKE_LOG"; then _pass; else _fail "command log lacks [$1]:"$'\n'"$(cat "$FAKE_LOG")"; fi
}
expect_log_lacks() {
  if grep -qF -- "$1" "$FAKE_LOG"; then _fail "command log has [$1]"; else _pass; fi
}
expect_file() { if [ -e "$1" ]; then _pass; else _fail "missing file $1"; fi; }
expect_no_file() { if [ -e "$1" ]; then _fail "unexpected file $1"; else _pass; fi; }
expect_eq() { if [ "$1" = "$2" ]; then _pass; else _fail "got [$1], want [$2]"; fi; }

# Ends the scenario with the plain closing line and a matching exit status.
e2e_done() {
  echo "$E2E_PASSED passed, $E2E_FAILED failed"
  [ "$E2E_FAILED" -eq 0 ]
}

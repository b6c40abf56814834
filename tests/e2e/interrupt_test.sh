# SIGTERM sent to orvik alone while a child runs or a release downloads: the child gets the
# signal too, orvik waits for it and ends through the same signal (status 143), and none of its
# temporary files stay (the restore copy, the partial download, anything in TMPDIR).
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"
# shellcheck source=tests/e2e/site_lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/site_lib.sh"

SIGNALS="$E2E_ROOT/signals"
# A docker that, for the calls matching GLOB, notes that it started, then sleeps until a signal
# arrives, noting which one; every other call succeeds at once.
slow_docker() {
  {
    printf '#!/bin/bash\nlog=%q\nsignals=%q\npattern=%q\n' "$FAKE_LOG" "$SIGNALS" "$1"
    cat <<'SCRIPT'
printf '%s\n' "$*" >>"$log"
# shellcheck disable=SC2053
if [[ "$*" == $pattern ]]; then
  trap 'echo TERM >>"$signals"; kill "$sleeper"; exit 143' TERM
  trap 'echo INT >>"$signals"; kill "$sleeper"; exit 130' INT
  sleep 30 >/dev/null 2>&1 &
  sleeper=$!
  echo started >>"$signals"
  wait
  echo "not interrupted" >>"$signals"
fi
exit 0
SCRIPT
  } >"$FAKE_BIN/docker"
  chmod 755 "$FAKE_BIN/docker"
}

# interrupt_orvik ARGS...: starts orvik with ARGS in the background, sends it SIGTERM once FILE
# $WAIT_FOR exists and is not empty, and waits for its end: STATUS, OUT and ERR as run_orvik.
interrupt_orvik() {
  "$ORVIK" "$@" </dev/null >"$E2E_ROOT/.out" 2>"$E2E_ROOT/.err" &
  local pid=$!
  for _ in $(seq 200); do
    [ -s "$WAIT_FOR" ] && break
    sleep 0.05
  done
  kill -TERM "$pid"
  wait "$pid"
  STATUS=$?
  OUT=$(cat "$E2E_ROOT/.out")
  ERR=$(cat "$E2E_ROOT/.err")
}

P="$E2E_ROOT/acme"
make_project "$P"
cd "$P" || exit 1
WAIT_FOR="$SIGNALS"

case_ "stop: the signal reaches docker, orvik ends as the signal says"
: >"$SIGNALS"
slow_docker "compose down*"
interrupt_orvik stop
expect_status 143
expect_eq "$(cat "$SIGNALS")" "started
TERM"

case_ "exec: the same for a command in the container"
: >"$SIGNALS"
slow_docker "compose exec*"
interrupt_orvik exec ls
expect_status 143
expect_eq "$(cat "$SIGNALS")" "started
TERM"

case_ "restore: no copy of the dump stays beside the site, and nothing runs after bench"
mkdir -p sites/frontend
printf 'dump' | gzip >"$E2E_ROOT/outside.sql.gz"
: >"$SIGNALS"
: >"$FAKE_LOG"
slow_docker "*bench --site frontend restore*"
interrupt_orvik restore ../outside.sql.gz
expect_status 143
expect_eq "$(cat "$SIGNALS")" "started
TERM"
expect_eq "$(find sites -name 'temp_restore_*' | wc -l)" "0"
expect_eq "$(tail -n 1 "$FAKE_LOG")" "$(grep 'bench --site frontend restore' "$FAKE_LOG")"
expect_eq "$(find "$TMPDIR" -mindepth 1 | wc -l)" "0"

case_ "run with ORVIK_DRY_RUN: the private bench copy goes too"
: >"$SIGNALS"
slow_docker "compose version"
ORVIK_DRY_RUN=1 interrupt_orvik run
expect_status 143
expect_eq "$(cat "$SIGNALS")" "started
TERM"
expect_eq "$(find "$TMPDIR" -mindepth 1 | wc -l)" "0"

case_ "upgrade: a partial download is removed"
case "$(uname -s)-$(uname -m)" in
  Linux-x86_64) ASSET=orvik-linux-amd64 ;;
  Linux-aarch64) ASSET=orvik-linux-arm64 ;;
  *) ASSET="" ;;
esac
if [ -n "$ASSET" ]; then
  SRV="$E2E_ROOT/srv"
  mkdir -p "$SRV/dist/9.0.0" "$E2E_ROOT/app"
  printf '["9.0.0"]' >"$SRV/versions.json"
  cp "$ORVIK" "$SRV/dist/9.0.0/$ASSET"
  cp "$ORVIK" "$E2E_ROOT/app/orvik"
  start_http_server --root "$SRV" --log "$E2E_ROOT/requests.log" --trickle "/dist/*=0.2" \
    --lifetime 60
  WAIT_FOR="$E2E_ROOT/requests.log"
  : >"$WAIT_FOR"
  SUM=$(sha256sum <"$E2E_ROOT/app/orvik")
  ORVIK_UPDATE_SERVER_BASE="http://127.0.0.1:$PORT" "$E2E_ROOT/app/orvik" upgrade \
    </dev/null >"$E2E_ROOT/.out" 2>"$E2E_ROOT/.err" &
  pid=$!
  for _ in $(seq 200); do
    grep -q /dist/ "$WAIT_FOR" 2>/dev/null && break
    sleep 0.05
  done
  # The request is logged before the first byte is sent: give the download a moment to begin.
  sleep 0.5
  expect_eq "$(find "$E2E_ROOT/app" -name '.orvik.new-*' | wc -l)" "1"
  kill -TERM "$pid"
  wait "$pid"
  STATUS=$?
  expect_status 143
  expect_eq "$(ls -A "$E2E_ROOT/app")" "orvik"
  expect_eq "$(sha256sum <"$E2E_ROOT/app/orvik")" "$SUM"
fi

e2e_done

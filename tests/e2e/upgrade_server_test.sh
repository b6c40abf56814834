# upgrade against a local update server (tests/support/http_server.py on 127.0.0.1), always on a
# copy of the built executable in the scenario folder: the build's own binary is never replaced.
# Each folder below the server's root is one update server with its own versions list; the
# server's switches make some of them misbehave.
# shellcheck shell=bash
# shellcheck source=tests/e2e/lib.sh
source "$ORVIK_SOURCE_DIR/tests/e2e/lib.sh"

[ -x /usr/bin/python3 ] || { echo "skipped: /usr/bin/python3 is missing"; exit 77; }
case "$(uname -s)-$(uname -m)" in
  Linux-x86_64) ASSET=orvik-linux-amd64 ;;
  Linux-aarch64) ASSET=orvik-linux-arm64 ;;
  *) echo "skipped: no release asset name known for $(uname -s)-$(uname -m)"; exit 77 ;;
esac

SRV="$E2E_ROOT/srv"
REQUESTS="$E2E_ROOT/requests.log"
APP="$E2E_ROOT/app"
BUILT="$ORVIK"
BUILT_SUM=$(sha256sum <"$BUILT")

# server FOLDER JSON [VERSION...]: an update server below /FOLDER offering VERSION's asset (a
# small script that names its release).
server() {
  local folder=$1 json=$2 version
  shift 2
  mkdir -p "$SRV/$folder"
  printf '%s' "$json" >"$SRV/$folder/versions.json"
  for version in "$@"; do
    mkdir -p "$SRV/$folder/dist/$version"
    printf '#!/bin/sh\necho "orvik release %s"\n' "$version" >"$SRV/$folder/dist/$version/$ASSET"
  done
}

LIST='["1.5.0", "1.4.0", "1.3.1", "1.3", "1.2.0", "1.1.0"]'
server ok "$LIST" 1.5.0 1.4.0
server current '["1.3.1", "1.2.0"]'
server short '["1.4.0", "1.2", "1.1"]'
server empty '[]'
server badlist "$LIST"
server baddist "$LIST" 1.5.0
server cut "$LIST" 1.5.0
# A release big enough that the cut leaves a partial transfer rather than an empty one.
head -c 200000 /dev/urandom >"$SRV/cut/dist/1.5.0/$ASSET"

start_http_server --root "$SRV" --log "$REQUESTS" \
  --status "/badlist/versions.json=500:Internal Server Error" \
  --status "/baddist/dist/*=404" --cut "/cut/dist/*" --lifetime 120
BASE="http://127.0.0.1:$PORT"

# fresh_copy: a new copy of the built executable at $APP/orvik, which run_orvik then runs.
fresh_copy() {
  rm -rf "$APP"
  mkdir -p "$APP"
  cp "$BUILT" "$APP/orvik"
  chmod 755 "$APP/orvik"
  ORVIK="$APP/orvik"
  COPY_SUM=$(sha256sum <"$APP/orvik")
  : >"$REQUESTS"
}

# upgrade_on FOLDER ARGS...: `orvik upgrade ARGS` against the server below /FOLDER.
upgrade_on() {
  local folder=$1
  shift
  ORVIK_UPDATE_SERVER_BASE="$BASE/$folder" run_orvik upgrade "$@"
}

expect_untouched() {
  expect_eq "$(sha256sum <"$APP/orvik")" "$COPY_SUM"
  expect_eq "$(ls -A "$APP")" "orvik"
}

expect_installed() {
  expect_eq "$("$APP/orvik")" "orvik release $1"
  expect_eq "$(stat -c %a "$APP/orvik")" "755"
  expect_eq "$(ls -A "$APP")" "orvik"  # neither the temporary file nor the ".old" backup stays
}

expect_requests() { expect_eq "$(cat "$REQUESTS")" "$1"; }

case_ "no version: the newest release replaces the executable"
fresh_copy
upgrade_on ok
expect_status 0
expect_out "Downloading upgrade to version 1.5.0 ($ASSET)...
Applying update...
Successfully upgraded orvik CLI to version 1.5.0!"
expect_installed 1.5.0
expect_requests "GET /ok/versions.json
GET /ok/dist/1.5.0/$ASSET"

case_ "a named release, given with blanks around it"
fresh_copy
upgrade_on ok " 1.4.0 "
expect_status 0
expect_out "Downloading upgrade to version 1.4.0 ($ASSET)...
Applying update...
Successfully upgraded orvik CLI to version 1.4.0!"
expect_installed 1.4.0

case_ "short forms: 1.2 means 1.2.0, 1.3 means itself"
fresh_copy
upgrade_on ok 1.2
expect_status 0
expect_out "đã là bản mới nhất"
upgrade_on ok 1.3
expect_status 0
expect_out "đã là bản mới nhất"
upgrade_on short 1.2  # "1.2.0" is looked for, not the listed "1.2"
expect_status 0
expect_out "k tìm thấy phiên bản"
upgrade_on short 1.4  # no other short form is expanded
expect_status 0
expect_out "k tìm thấy phiên bản"
expect_requests "GET /ok/versions.json
GET /ok/versions.json
GET /short/versions.json
GET /short/versions.json"
expect_untouched

case_ "unknown, older and equal versions download nothing"
fresh_copy
upgrade_on ok 9.9.9
expect_status 0
expect_out "k tìm thấy phiên bản"
upgrade_on ok 1.1.0
expect_status 0
expect_out "đã là bản mới nhất"
upgrade_on ok 1.3.1
expect_status 0
expect_out "CLI đã ở phiên bản 1.3.1."
upgrade_on current
expect_status 0
expect_out "đã là bản mới nhất"
expect_eq "$(grep -c /dist/ "$REQUESTS")" "0"
expect_untouched

case_ "an empty list"
upgrade_on empty
expect_status 1
expect_err "Error: no versions found on the update server"

case_ "bad status on the list"
fresh_copy
upgrade_on badlist
expect_status 1
expect_out ""
expect_err "Error: failed to fetch available versions: status 500 Internal Server Error"
expect_untouched

case_ "bad status on the download"
fresh_copy
upgrade_on baddist
expect_status 1
expect_out "Downloading upgrade to version 1.5.0 ($ASSET)..."
expect_err "Error: failed to download binary: status 404 Not Found"
expect_untouched

case_ "a transfer cut in the middle"
fresh_copy
upgrade_on cut
expect_status 1
expect_out "Downloading upgrade to version 1.5.0 ($ASSET)..."
expect_err_has "Error: failed to download binary: "
expect_untouched

case_ "plain http is refused for anything but loopback"
fresh_copy
ORVIK_UPDATE_SERVER_BASE="http://192.0.2.1" run_orvik upgrade
expect_status 1
expect_err_has "Error: failed to fetch available versions: refusing insecure URL"
expect_untouched

case_ "the build's own executable was never the target"
expect_eq "$(sha256sum <"$BUILT")" "$BUILT_SUM"
expect_eq "$(find "$(dirname "$BUILT")" -maxdepth 1 \( -name '*.old' -o -name '.*.new-*' \) | wc -l)" "0"

e2e_done

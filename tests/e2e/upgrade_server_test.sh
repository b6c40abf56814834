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

# server FOLDER JSON [VERSION...]: an update server below /FOLDER offering VERSION's asset: the
# built executable with a last line that names the release (bytes after a program's contents do
# not change what it does), so it is a program of this system that answers --version.
server() {
  local folder=$1 json=$2 version
  shift 2
  mkdir -p "$SRV/$folder"
  printf '%s' "$json" >"$SRV/$folder/versions.json"
  for version in "$@"; do
    mkdir -p "$SRV/$folder/dist/$version"
    { cat "$BUILT"; printf '\norvik release %s\n' "$version"; } >"$SRV/$folder/dist/$version/$ASSET"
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
server html "$LIST" 1.5.0
printf '<!DOCTYPE html>\n<html><body>502 Bad Gateway</body></html>\n' >"$SRV/html/dist/1.5.0/$ASSET"
server script "$LIST" 1.5.0
printf '#!/bin/sh\necho "orvik release 1.5.0"\n' >"$SRV/script/dist/1.5.0/$ASSET"
server broken "$LIST" 1.5.0
{ cat /bin/false; printf '\norvik release 1.5.0\n'; } >"$SRV/broken/dist/1.5.0/$ASSET"
server trickle "$LIST" 1.5.0

start_http_server --root "$SRV" --log "$REQUESTS" \
  --status "/badlist/versions.json=500:Internal Server Error" \
  --status "/baddist/dist/*=404" --cut "/cut/dist/*" --trickle "/trickle/dist/*=0.5" \
  --lifetime 120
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
  expect_eq "$(tail -n 1 "$APP/orvik")" "orvik release $1"
  expect_eq "$(cmp -n "$(stat -c %s "$BUILT")" "$APP/orvik" "$BUILT" && echo same)" "same"
  expect_eq "$(stat -c %a "$APP/orvik")" "755"
  expect_eq "$(ls -A "$APP")" "orvik"  # neither the temporary file nor the ".old" backup stays
}

expect_requests() { expect_eq "$(cat "$REQUESTS")" "$1"; }

# None of these releases publishes checksums (tests/e2e/upgrade_verify_test.sh has those that do):
# each download is preceded by this warning.
NOSUMS="Warning: release 1.5.0 publishes no checksums; the download could not be verified"

case_ "no version: the newest release replaces the executable"
fresh_copy
upgrade_on ok
expect_status 0
expect_out "Downloading upgrade to version 1.5.0 ($ASSET)...
Applying update...
Successfully upgraded orvik CLI to version 1.5.0!"
expect_installed 1.5.0
expect_requests "GET /ok/versions.json
GET /ok/dist/1.5.0/SHA256SUMS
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
expect_err "$NOSUMS
Error: failed to download binary: status 404 Not Found"
expect_untouched

case_ "a transfer cut in the middle"
fresh_copy
upgrade_on cut
expect_status 1
expect_out "Downloading upgrade to version 1.5.0 ($ASSET)..."
expect_err_has "Error: failed to download binary: "
expect_untouched

case_ "an error page answered with 200 never replaces the executable"
fresh_copy
upgrade_on html
expect_status 1
expect_out "Downloading upgrade to version 1.5.0 ($ASSET)..."
expect_err "$NOSUMS
Error: failed to download binary: not an executable for this system: no ELF header"
expect_untouched

case_ "a script is no release of this system"
fresh_copy
upgrade_on script
expect_status 1
expect_err "$NOSUMS
Error: failed to download binary: not an executable for this system: no ELF header"
expect_untouched

case_ "a release that does not run is swapped back out"
fresh_copy
upgrade_on broken
expect_status 1
expect_out "Downloading upgrade to version 1.5.0 ($ASSET)...
Applying update..."
expect_err "$NOSUMS
Error: failed to replace executable: new executable does not run: exit status 1"
expect_untouched

case_ "a trickling transfer ends at the overall time limit"
fresh_copy
ORVIK_UPGRADE_TIMEOUT_SECONDS=2 upgrade_on trickle
expect_status 1
expect_err_has "Error: failed to download binary: time limit of 2 seconds reached: Get \"$BASE/trickle/dist/1.5.0/$ASSET\": "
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
